/*
 * Mirrors registered sources onto OpenAL voices. Sources call StartVoice, StopVoice and PauseVoice
 * as their state changes; EndFrame then advances each source, carries its end, late start and
 * settings over to its voice, and frees finished one-shots. A clip gets one OpenAL buffer on first
 * use, shared by the voices that play it. A null device_ means no output: sources still advance,
 * but no voices are made.
 */
#include "platform/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>

#include "platform/assets/AssetDatabase.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"

namespace rh {

AudioSystem::AudioSystem() = default;

AudioSystem::~AudioSystem() {
    if (!device_) return;
    // Voices go first, because OpenAL refuses to delete a buffer that a source still uses; the
    // context must stop being current before it is destroyed.
    for (AudioSource* s : sources_)
        if (s->voice) {
            alDeleteSources(1, &s->voice);
            s->voice = 0;
        }
    for (unsigned v : oneShots_) alDeleteSources(1, &v);
    for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

void AudioSystem::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    AudioClip::RegisterLoader(engine.assets());
    // Headless runs still go through OpenAL, into its null output.
    if (engine.settings().GetBool("headless")) setenv("ALSOFT_DRIVERS", "null", 0);
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        engine.log().Warning("Audio: no output device; sounds play silent");
        return;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        engine.log().Warning("Audio: the output device gave no context; sounds play silent");
        return;
    }
    // Set only once the context is current, so a non-null device_ is enough to tell the other
    // methods that OpenAL calls can be made.
    device_ = device;
    context_ = context;
}

void AudioSystem::Register(AudioSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

// OnDisable and OnDestroy both call this; the second time there is nothing to erase and voice is
// already 0.
void AudioSystem::Unregister(AudioSource* s) {
    std::erase(sources_, s);
    if (device_ && s->voice) {
        alSourceStop(s->voice);
        alDeleteSources(1, &s->voice);
    }
    s->voice = 0;
    s->voiceWaiting = false;
}

// samples() blocks until a pending decode is done, which is why StartVoice checks ready() first;
// PlayOneShot does not and may wait here. OpenAL copies the data, so samples set on the clip later
// are not heard.
unsigned AudioSystem::BufferFor(const AudioClip& clip) {
    auto it = buffers_.find(&clip);
    if (it != buffers_.end()) return it->second;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 clip.samples().data(), ALsizei(clip.samples().size() * sizeof(int16_t)),
                 clip.frequency);
    buffers_[&clip] = buffer;
    return buffer;
}

void AudioSystem::StartVoice(AudioSource& s) {
    Register(&s);
    if (!device_ || !s.clip) return;
    if (!s.voice) alGenSources(1, &s.voice);
    // OpenAL does not let the buffer of a playing or paused source be changed.
    alSourceStop(s.voice);
    // A clip still being decoded starts once it is ready, where the source's time has got to.
    s.voiceWaiting = !s.clip->ready();
    if (s.voiceWaiting) return;
    alSourcei(s.voice, AL_BUFFER, ALint(BufferFor(*s.clip)));
    Sync(s);
    alSourcePlay(s.voice);
}

void AudioSystem::StartWaitingVoice(AudioSource& s) {
    s.voiceWaiting = false;
    alSourcei(s.voice, AL_BUFFER, ALint(BufferFor(*s.clip)));
    Sync(s);
    // The source's time ran on during the decode: with 0.4 s gone, the voice joins 0.4 s in. If
    // paused meanwhile, it is only prepared, and UnPause starts it through PauseVoice.
    alSourcef(s.voice, AL_SEC_OFFSET, s.time());
    if (!s.isPaused()) alSourcePlay(s.voice);
}

void AudioSystem::StopVoice(AudioSource& s) {
    s.voiceWaiting = false;
    if (device_ && s.voice) alSourceStop(s.voice);
}

void AudioSystem::PauseVoice(AudioSource& s, bool paused) {
    if (!device_ || !s.voice || s.voiceWaiting) return;
    if (paused)
        alSourcePause(s.voice);
    else
        alSourcePlay(s.voice);
}

float AudioSystem::GroupGain(bool music) const {
    if (muted) return 0.0f;
    // Half master volume and 0.8 music volume give 0.4.
    return std::clamp(masterVolume * (music ? musicVolume : effectsVolume), 0.0f, 1.0f);
}

float AudioSystem::GainOf(const AudioSource& s) const {
    return s.mute ? 0.0f : std::clamp(s.volume, 0.0f, 1.0f) * GroupGain(s.music);
}

void AudioSystem::PlayOneShot(const AudioClip& clip, float volume, float pitch, bool music) {
    if (!device_) return;
    ALuint v = 0;
    alGenSources(1, &v);
    alSourcei(v, AL_BUFFER, ALint(BufferFor(clip)));
    alSourcef(v, AL_GAIN, std::clamp(volume * GroupGain(music), 0.0f, 1.0f));
    alSourcef(v, AL_PITCH, std::clamp(pitch, 0.01f, 4.0f));
    alSourcePlay(v);
    oneShots_.push_back(v);
}

void AudioSystem::Sync(AudioSource& s) {
    if (!device_ || !s.voice) return;
    alSourcef(s.voice, AL_GAIN, GainOf(s));
    alSourcef(s.voice, AL_PITCH, std::clamp(s.pitch, 0.01f, 4.0f));
    alSourcei(s.voice, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
}

void AudioSystem::ReapOneShots() {
    // One-shots are never paused, so one that is no longer playing has finished.
    std::erase_if(oneShots_, [](unsigned v) {
        ALint state = 0;
        alGetSourcei(v, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return false;
        alDeleteSources(1, &v);
        return true;
    });
}

void AudioSystem::EndFrame() {
    float dt = engine().time().unscaledDeltaTime;
    for (AudioSource* s : sources_) {
        bool was = s->isPlaying();
        s->Advance(dt);
        if (!device_ || !s->voice) continue;
        // A clip can reach its stated end while still being decoded; StopVoice then clears
        // voiceWaiting, so the next line does not start it late.
        if (was && !s->isPlaying()) StopVoice(*s);
        if (s->voiceWaiting && s->clip && s->clip->ready()) StartWaitingVoice(*s);
        // Volume and pitch change every frame in a car; setting them is cheap.
        if (s->isPlaying()) Sync(*s);
    }
    if (device_) ReapOneShots();
}

void AudioSystem::OnSceneUnload() {}

}  // namespace rh
