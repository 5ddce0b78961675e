#pragma once
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace rh {

class AssetDatabase;

// Decoded sound: 16-bit PCM, mono or stereo. Loaded by asset path from ".wav" (PCM 8/16/24/32
// bit, float 32) or ".ogg" (Vorbis through stb_vorbis). An ".ogg" (the music, seconds of
// decoding) is decoded on a thread of its own: its format and length are known at once, its
// samples once ready() (samples() waits for them). Used from one thread.
class AudioClip {
public:
    AudioClip() = default;
    ~AudioClip();  // waits for a decode still running
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    std::string name;
    int channels = 1;
    int frequency = 44100;

    // Interleaved.
    const std::vector<int16_t>& samples() const;
    void SetSamples(std::vector<int16_t> samples);
    bool ready() const;

    int sampleCount() const { return frames_; }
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

private:
    mutable std::vector<int16_t> samples_;
    mutable std::future<std::vector<int16_t>> decoding_;
    mutable int frames_ = 0;  // the stream's stated length until its samples are in
};

}  // namespace rh
