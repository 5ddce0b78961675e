#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

class AudioClip;
class AudioSystem;

// Plays a clip. State (playing, time) is kept here on real time and mirrored to the device,
// so it reads the same with or without sound hardware. Sounds are not paused by the time
// scale. A disabled source stops.
class AudioSource : public Behaviour {
public:
    const AudioClip* clip = nullptr;
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // playback speed, > 0
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    bool music = false;  // mixed with the music volume rather than the effects volume

    static void Fields(FieldBinder<AudioSource>& f);

    void Play();  // from the start
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(const AudioClip* c, float volumeScale = 1.0f);
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    // Seconds into the clip.
    float time() const { return time_; }
    void SetTime(float seconds);
    // Times Play and PlayOneShot were called (tests count sounds).
    int playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

    // Advances the state by `dt` real seconds; the audio system calls it once per frame.
    void Advance(float dt);
    // The device voice, owned by the audio system (0: none).
    unsigned voice = 0;
    bool voiceWaiting = false;  // started before its clip was decoded

private:
    AudioSystem* system() const;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.0f;
    int playCount_ = 0;
    bool autoPlayed_ = false;
};

}  // namespace rh
