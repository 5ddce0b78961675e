#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EngineSystem.h"

namespace rh {

class AudioClip;
class AudioSource;

// Sound output on OpenAL Soft. Headless runs open OpenAL's null output (ALSOFT_DRIVERS=null
// unless the environment names a driver); with no device at all one line is logged and
// sources keep their state silently. Sources register while enabled.
class AudioSystem : public EngineSystem {
public:
    AudioSystem();
    ~AudioSystem() override;

    void Attach(Engine& engine) override;  // opens the device, registers the clip loader
    void EndFrame() override;              // advances sources, mirrors them to the device
    void OnSceneUnload() override;

    float masterVolume = 1.0f;
    // The player's mix: music sources (AudioSource::music) and everything else, and a mute.
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
    bool muted = false;
    // What a source is sent at: its own volume through the mix (0 when either is muted).
    float GainOf(const AudioSource& s) const;
    float GroupGain(bool music) const;

    // Called by sources.
    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void StartVoice(AudioSource& s);
    void StopVoice(AudioSource& s);
    void PauseVoice(AudioSource& s, bool paused);
    void PlayOneShot(const AudioClip& clip, float volume, float pitch, bool music = false);
    const std::vector<AudioSource*>& sources() const { return sources_; }

private:
    unsigned BufferFor(const AudioClip& clip);
    void StartWaitingVoice(AudioSource& s);
    void Sync(AudioSource& s);
    void ReapOneShots();

    void* device_ = nullptr;
    void* context_ = nullptr;
    std::vector<AudioSource*> sources_;
    std::map<const AudioClip*, unsigned> buffers_;
    std::vector<unsigned> oneShots_;
};

}  // namespace rh
