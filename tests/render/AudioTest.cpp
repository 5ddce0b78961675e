/*
 * Checks that WAV and Ogg Vorbis data decode into clips with the right format, length and samples,
 * and that a source keeps its playing state and clip time from frame to frame. The WAV input is
 * built in memory by Wav, which also feeds the fixture, while the Ogg tests read a short tone from
 * the source tree. Ogg samples are decoded apart from the load, so one test catches a source
 * playing before its clip is ready and then asks OpenAL what the voice is doing. Where no voice
 * can be had, that test is skipped.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace rh {
namespace {

// Builds a WAV file with a 44-byte header: the RIFF header, a 16-byte fmt chunk and one data
// chunk. The arguments are written unchecked, so that a test can ask for files the decoder must
// refuse.
std::vector<uint8_t> Wav(int format, int channels, int rate, int bits, int frames) {
    // WAV numbers are little-endian, so the low byte goes first; u32 likewise writes its low half
    // first.
    auto u16 = [](std::vector<uint8_t>& v, int x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    };
    auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        u16(v, int(x & 0xffff));
        u16(v, int(x >> 16));
    };
    // Multiplying before dividing keeps sample sizes below a byte right: 10 frames of 4 bits give
    // 5 bytes, where 4 / 8 taken first would give 0.
    int bytes = frames * channels * bits / 8;
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data chunk's header make 36, plus the samples.
    u32(v, uint32_t(36 + bytes));
    for (char c : std::string("WAVEfmt ")) v.push_back(uint8_t(c));
    u32(v, 16);
    u16(v, format);
    u16(v, channels);
    u32(v, uint32_t(rate));
    u32(v, uint32_t(rate * channels * bits / 8));
    u16(v, channels * bits / 8);
    u16(v, bits);
    for (char c : std::string("data")) v.push_back(uint8_t(c));
    u32(v, uint32_t(bytes));
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(i * 37));
    return v;
}

TEST(AudioClipDecode, WavFormats) {
    struct Case {
        const char* what;
        int format, channels, rate, bits, frames;
        // A part of the expected message, not the whole of it.
        const char* error;  // null: decodes
    };
    const Case cases[] = {
        {"16-bit mono", 1, 1, 22050, 16, 2205, nullptr},
        {"8-bit stereo", 1, 2, 11025, 8, 1000, nullptr},
        {"24-bit mono", 1, 1, 48000, 24, 480, nullptr},
        {"float stereo", 3, 2, 44100, 32, 441, nullptr},
        {"six channels", 1, 6, 44100, 16, 10, "channels"},
        {"ADPCM", 2, 1, 44100, 4, 10, "unsupported encoding"},
        {"silly rate", 1, 1, 7, 16, 10, "sample rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = Wav(c.format, c.channels, c.rate, c.bits, c.frames);
        std::string error;
        auto clip = AudioClip::DecodeWav(bytes.data(), bytes.size(), error);
        if (c.error) {
            EXPECT_EQ(clip, nullptr);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->frequency, c.rate);
        EXPECT_EQ(clip->sampleCount(), c.frames);
        EXPECT_NEAR(clip->length(), float(c.frames) / float(c.rate), 1e-6f);
    }
    std::string error;
    // After the 12-byte RIFF header only 5 bytes are left, counting the string's closing zero.
    // That is too short for a chunk header, so no fmt chunk can be found.
    const uint8_t junk[] = "RIFF....WAVEjunk";
    EXPECT_EQ(AudioClip::DecodeWav(junk, sizeof junk, error), nullptr);
    EXPECT_EQ(error, "no fmt chunk");
    auto cut = Wav(1, 1, 8000, 16, 800);
    cut.resize(cut.size() - 801);  // a truncated file plays what it holds
    auto clip = AudioClip::DecodeWav(cut.data(), cut.size(), error);
    ASSERT_NE(clip, nullptr);
    // 800 samples take 1600 bytes; less 801 that leaves 799, which is 399 whole samples and one
    // odd byte that is dropped. The data chunk's header still claims 1600.
    EXPECT_EQ(clip->sampleCount(), 399);
}

TEST(AudioClipDecode, OggVorbis) {
    std::string error;
    auto clip =
        AudioClip::LoadOgg(std::string(ROADHOP_SOURCE_DIR) + "/tests/render/data/tone.ogg", error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->frequency, 48000);
    EXPECT_NEAR(clip->length(), 0.1f, 0.002f);  // known before the samples are
    // The samples decoded apart are the file's, every one.
    int channels = 0, rate = 0;
    // stb_vorbis allocates this buffer and the caller must free it, which happens once the samples
    // are copied into the vector.
    short* whole = nullptr;
    const int frames = stb_vorbis_decode_filename(
        (std::string(ROADHOP_SOURCE_DIR) + "/tests/render/data/tone.ogg").c_str(), &channels, &rate,
        &whole);
    // The decoder returns a negative number on failure and then sets no buffer, so this must stop
    // the test before the copy below.
    ASSERT_GT(frames, 0);
    const std::vector<int16_t> expected(whole, whole + frames * channels);
    std::free(whole);
    EXPECT_EQ(clip->samples(), expected);
    // Asked after samples(), which has just handed out the complete decode, so the clip must count
    // as ready by now.
    EXPECT_TRUE(clip->ready());
    EXPECT_EQ(clip->sampleCount(), frames);
    EXPECT_EQ(AudioClip::LoadOgg(std::string(ROADHOP_SOURCE_DIR) + "/CMakeLists.txt", error),
              nullptr);
    EXPECT_NE(error.find("not a readable Ogg Vorbis file"), std::string::npos);
}

// Gives each test a fresh engine and a source holding a half-second clip that is not yet playing.
// The source belongs to the engine; the clip belongs to the fixture, and the source only points at
// it.
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = test::MakeEngine();
        auto bytes = Wav(1, 1, 10000, 16, 5000);  // half a second
        std::string error;
        clip = AudioClip::DecodeWav(bytes.data(), bytes.size(), error);
        ASSERT_NE(clip, nullptr);
        source = engine->CreateGameObject("Engine Sound")->AddComponent<AudioSource>();
        source->clip = clip.get();
    }
    // Frames last 0.05 s, so the clip runs through in 10 of them at normal pitch.
    void Frames(int n) { test::RunFrames(*engine, n, 0.05f); }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<AudioClip> clip;
    AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, PlayingStateAndClipTimeWithoutSoundHardware) {
    EXPECT_NE(engine->System<AudioSystem>(), nullptr);
    EXPECT_FALSE(source->isPlaying());
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Frames(4);
    EXPECT_NEAR(source->time(), 0.2f, 1e-4f);
    source->pitch = 2.0f;  // twice as fast through the clip
    Frames(1);
    EXPECT_NEAR(source->time(), 0.3f, 1e-4f);
    // Three more frames at double pitch would reach 0.3 + 0.3 = 0.6, past the end at 0.5, so the
    // source stops and its time goes back to 0.
    Frames(3);
    EXPECT_FALSE(source->isPlaying());  // ran off the end
    EXPECT_EQ(source->time(), 0.0f);

    source->pitch = 1.0f;
    source->loop = true;
    source->Play();
    Frames(12);  // 0.6 s into a 0.5 s loop
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.1f, 1e-4f);
    engine->time().timeScale = 0.0f;  // a paused game does not pause sounds
    Frames(1);
    EXPECT_NEAR(source->time(), 0.15f, 1e-4f);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    // One for each Play call; coming round in the loop does not count as another.
    EXPECT_EQ(source->playCount(), 2);
}

// Music starts while its clip is still being decoded: the voice takes the clip once it is
// ready, where the source's time has got to.
TEST_F(AudioSourceTest, AClipDecodedApartPlaysOnceReady) {
    if (!engine->System<AudioSystem>() || !source->isActiveAndEnabled()) GTEST_SKIP();
    std::string error;
    std::unique_ptr<AudioClip> ogg;
    // The clip lasts 0.1 s, just two frames, and many may pass while it decodes. Without looping
    // the source would run off the end before the voice got its samples.
    source->loop = true;
    // Caught while decoding: Play follows the load within microseconds, so a try or two.
    for (int attempt = 0; attempt < 10; ++attempt) {
        ogg = AudioClip::LoadOgg(std::string(ROADHOP_SOURCE_DIR) + "/tests/render/data/tone.ogg",
                                 error);
        ASSERT_NE(ogg, nullptr) << error;
        source->clip = ogg.get();
        source->Play();
        // Leaves the loop when the voice is waiting, which is the case wanted, or when there is no
        // voice at all. Otherwise the decode won the race, and a freshly loaded clip gets another
        // try.
        if (source->voiceWaiting || !source->voice) break;
    }
    if (!source->voice) GTEST_SKIP() << "no audio device, not even the null one";
    ASSERT_TRUE(source->voiceWaiting) << "the clip was decoded before it could be played";
    // Bounded: a decode of 0.1 s, on a loaded machine.
    for (int i = 0; i < 1000 && !ogg->ready(); ++i) {
        // Frames keep running during the wait, so the source's time moves on although nothing can
        // be heard yet.
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ogg->ready());
    // The clip may have become ready after the last frame looked at it, so one more frame is
    // needed for the voice to take it.
    Frames(1);
    EXPECT_TRUE(source->isPlaying());
    ALint buffer = 0, state = 0;
    // Asks OpenAL itself rather than the source, whose own state would say playing even if the
    // voice had been given nothing.
    alGetSourcei(source->voice, AL_BUFFER, &buffer);
    alGetSourcei(source->voice, AL_SOURCE_STATE, &state);
    EXPECT_NE(buffer, 0);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_FALSE(source->voiceWaiting);
    source->Stop();
    // No frame runs after Stop, so the voice must have been stopped by the call itself.
    alGetSourcei(source->voice, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
}

TEST_F(AudioSourceTest, PlayOnAwakeAndDisable) {
    source->loop = true;
    // The clip was assigned after the component was added, so playOnAwake had nothing to play
    // then. Switching the object off and on enables the source again, now with a clip.
    source->gameObject().SetActive(false);
    source->gameObject().SetActive(true);  // enabled with a clip and playOnAwake
    EXPECT_TRUE(source->isPlaying());
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    // Switched off before enabling again, to show that a source does not take up by itself the
    // sound that disabling cut short.
    source->playOnAwake = false;
    source->SetEnabled(true);
    EXPECT_FALSE(source->isPlaying());
    source->clip = nullptr;
    source->Play();  // nothing to play
    EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace rh
