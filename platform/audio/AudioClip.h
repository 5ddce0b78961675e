#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rh {

class AssetDatabase;

// Decoded sound: 16-bit PCM, mono or stereo. Loaded by asset path from ".wav" (PCM 8/16/24/32
// bit, float 32) or ".ogg" (Vorbis through stb_vorbis).
class AudioClip {
public:
    std::string name;
    int channels = 1;
    int frequency = 44100;
    std::vector<int16_t> samples;  // interleaved

    int sampleCount() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
    float length() const { return frequency ? float(sampleCount()) / float(frequency) : 0.0f; }

    static std::unique_ptr<AudioClip> LoadWav(const std::string& file, std::string& error);
    static std::unique_ptr<AudioClip> LoadOgg(const std::string& file, std::string& error);
    // By extension.
    static std::unique_ptr<AudioClip> Load(const std::string& file, const std::string& path,
                                           std::string& error);
    static void RegisterLoader(AssetDatabase& assets);
    // From memory (tests, synthesised sounds).
    static std::unique_ptr<AudioClip> DecodeWav(const uint8_t* data, size_t size,
                                                std::string& error);
};

}  // namespace rh
