/*
 * Keeps a source's playing, paused and time state, and passes each change on to the AudioSystem,
 * if there is one, to repeat on the device. OnEnable registers the source with that system, whose
 * per-frame call to Advance moves the time on at the speed of pitch and wraps or ends the clip.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"

namespace rh {

void AudioSource::Fields(FieldBinder<AudioSource>& f) {
    f("clip", &AudioSource::clip);
    f("volume", &AudioSource::volume, FieldRange::Between(0, 1));
    f("pitch", &AudioSource::pitch, FieldRange::AtLeast(0));
    f("loop", &AudioSource::loop);
    f("playOnAwake", &AudioSource::playOnAwake);
    f("mute", &AudioSource::mute);
    f("music", &AudioSource::music);
}

AudioSystem* AudioSource::system() const {
    return engine().System<AudioSystem>();
}

void AudioSource::Play() {
    // Counted even without a clip, though nothing then plays.
    ++playCount_;
    if (!clip) {
        playing_ = false;
        return;
    }
    playing_ = true;
    paused_ = false;
    time_ = 0.0f;
    if (auto* s = system()) s->StartVoice(*this);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0.0f;
    if (auto* s = system()) s->StopVoice(*this);
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    if (auto* s = system()) s->PauseVoice(*this, true);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    if (auto* s = system()) s->PauseVoice(*this, false);
}

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c) return;
    ++playCount_;
    // Volume, pitch and mute are taken at this moment; later changes do not reach a sound already
    // started.
    if (auto* s = system()) s->PlayOneShot(*c, mute ? 0.0f : volume * volumeScale, pitch, music);
}

void AudioSource::SetTime(float seconds) {
    float len = clip ? clip->length() : 0.0f;
    time_ = std::clamp(seconds, 0.0f, len);
}

void AudioSource::OnEnable() {
    if (auto* s = system()) s->Register(this);
    if (playOnAwake && !autoPlayed_) {
        // Set even without a clip, so a clip assigned later does not start by itself until the
        // source is enabled again.
        autoPlayed_ = true;
        if (clip) Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
    autoPlayed_ = false;  // enabled again, it plays on its own again
    if (auto* s = system()) s->Unregister(this);
}

void AudioSource::OnDestroy() {
    if (auto* s = system()) s->Unregister(this);
}

void AudioSource::Advance(float dt) {
    if (!playing_ || paused_ || !clip) return;
    float len = clip->length();
    time_ += dt * std::max(pitch, 0.0f);
    if (time_ < len) return;
    if (loop && len > 0.0f) {
        // Keeps the overshoot so loops stay in step: 2.1 s into a 2 s clip becomes 0.1 s.
        time_ = std::fmod(time_, len);
    } else {
        playing_ = false;
        time_ = 0.0f;
    }
}

}  // namespace rh
