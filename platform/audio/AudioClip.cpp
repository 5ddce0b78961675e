/*
 * Turns WAV and Ogg Vorbis data into interleaved 16-bit samples; a failed load returns null with
 * the reason in `error`. WAV is converted before the call returns, while an Ogg stream is opened
 * and checked, then normally handed to DecodeAll on another thread. Until that result is
 * collected, decoding_ is valid and frames_ is only the length the stream states. samples()
 * collects it and SetSamples discards it; both then recount frames_ from channels, so channels has
 * to be set beforehand.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/DataLimits.h"

// The decoder itself is in libstb; only its declarations are wanted here.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace rh {

namespace {

// Little-endian, whatever the host's byte order: 44 AC 00 00 reads as 44100. The last byte is
// widened first because shifting a value of 0x80 or more by 24 would overflow int.
uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

std::unique_ptr<AudioClip> AudioClip::DecodeWav(const uint8_t* data, size_t size,
                                                std::string& error) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return nullptr;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const uint8_t* pcm = nullptr;
    size_t pcmSize = 0;
    size_t pos = 12;
    while (pos + 8 <= size) {
        uint32_t len = U32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        size_t avail = size - pos - 8;
        if (std::memcmp(data + pos, "fmt ", 4) == 0) {
            if (len < 16 || avail < 16) {
                error = "fmt chunk too short";
                return nullptr;
            }
            format = U16(body);
            channels = U16(body + 2);
            rate = int(U32(body + 4));
            bits = U16(body + 14);
            // 0xFFFE marks the extensible header, whose real encoding is the first two bytes of
            // the sub-format at offset 24; hence at least 26 bytes must be there.
            if (format == 0xFFFE && len >= 26 && avail >= 26) format = U16(body + 24);
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            pcm = body;
            pcmSize = std::min<size_t>(len, avail);  // a truncated file keeps what it has
        }
        // An odd-length chunk is followed by a pad byte: a length of 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size_t(len) + (len & 1);
    }
    if (!format) {
        error = "no fmt chunk";
        return nullptr;
    }
    if (!pcm) {
        error = "no data chunk";
        return nullptr;
    }
    if (channels < 1 || channels > 2) {
        error = "only mono and stereo are played, not " + std::to_string(channels) + " channels";
        return nullptr;
    }
    if (rate < 1000 || rate > 384000) {
        error = "sample rate " + std::to_string(rate) + " is out of range";
        return nullptr;
    }
    bool pcmInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool pcmFloat = format == 3 && bits == 32;
    if (!pcmInt && !pcmFloat) {
        error = "unsupported encoding (format " + std::to_string(format) + ", " +
                std::to_string(bits) + " bits)";
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    clip->channels = channels;
    clip->frequency = rate;
    size_t bytes = size_t(bits / 8);
    size_t count = pcmSize / bytes;
    // Drops a trailing partial frame, so left and right stay paired: 15 bytes of 16-bit stereo
    // give 7 values, of which 6 (3 frames) are kept.
    count -= count % size_t(channels);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = pcm + i * bytes;
        int16_t v = 0;
        if (pcmFloat) {
            float f;
            // The data may not be aligned for a float, so its bytes are copied rather than read
            // through a cast pointer.
            std::memcpy(&f, s, 4);
            // Samples beyond full scale are clipped, since 1.5 * 32767 would not fit in 16 bits.
            f = f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f;
            v = int16_t(f * 32767.0f);
        } else if (bits == 8) {
            // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            v = int16_t((int(s[0]) - 128) << 8);
        } else {
            v = int16_t(U16(s + bytes - 2));  // the top 16 bits of any width
        }
        samples[i] = v;
    }
    clip->SetSamples(std::move(samples));
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::LoadWav(const std::string& file, std::string& error) {
    std::string bytes;
    if (!DataLimits::ReadFile(file, bytes, error, DataLimits::kMaxMediaBytes)) {
        error = file + ": " + error;
        return nullptr;
    }
    auto clip = DecodeWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
    if (!clip) error = file + ": " + error;
    return clip;
}

namespace {

// Every frame of an opened stream, then closes it. `bytes` holds what it reads from.
std::vector<int16_t> DecodeAll(stb_vorbis* v, int channels, unsigned statedFrames,
                               std::shared_ptr<const std::string> bytes) {
    std::vector<int16_t> out;
    // A damaged file may state any length: reserve no more than an hour's worth.
    constexpr unsigned kReserveCap = 48000u * 3600u;
    out.reserve(size_t(std::min(statedFrames, kReserveCap)) * size_t(channels));
    std::vector<short> buffer(size_t(4096 * channels));
    int frames = 0;
    // The call returns frames, not values, so each count is multiplied by the channels; 0 ends the
    // loop.
    while ((frames = stb_vorbis_get_samples_short_interleaved(v, channels, buffer.data(),
                                                              int(buffer.size()))) > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + ptrdiff_t(frames * channels));
    stb_vorbis_close(v);
    (void)bytes;
    return out;
}

}  // namespace

AudioClip::~AudioClip() {
    if (decoding_.valid()) decoding_.wait();
}

// get() empties the future, so the wait and the move happen once and later calls return the stored
// samples. The frame count becomes the decoded one, which may differ from the stated length.
const std::vector<int16_t>& AudioClip::samples() const {
    if (decoding_.valid()) {
        samples_ = decoding_.get();
        frames_ = channels ? int(samples_.size()) / channels : 0;
    }
    return samples_;
}

void AudioClip::SetSamples(std::vector<int16_t> samples) {
    // A pending decode is waited for and dropped; left in place, its result would replace the new
    // samples at the next samples() call.
    if (decoding_.valid()) decoding_.wait();
    decoding_ = {};
    samples_ = std::move(samples);
    frames_ = channels ? int(samples_.size()) / channels : 0;
}

// A zero wait only polls, so this does not block while a decode runs.
bool AudioClip::ready() const {
    return !decoding_.valid() ||
           decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::unique_ptr<AudioClip> AudioClip::LoadOgg(const std::string& file, std::string& error) {
    auto bytes = std::make_shared<std::string>();
    if (!DataLimits::ReadFile(file, *bytes, error, DataLimits::kMaxMediaBytes)) {
        error = file + ": " + error;
        return nullptr;
    }
    int openError = 0;
    // stb_vorbis reads from this memory without copying it, so `bytes` has to outlive `v`;
    // DecodeAll takes a share of it for that reason.
    stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes->data()),
                                           static_cast<int>(bytes->size()), &openError, nullptr);
    if (!v) {
        error = file + ": not a readable Ogg Vorbis file";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.channels < 1 || info.channels > 2) {
        stb_vorbis_close(v);
        error = file + ": only mono and stereo are played";
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    clip->channels = info.channels;
    clip->frequency = int(info.sample_rate);
    const unsigned stated = stb_vorbis_stream_length_in_samples(v);
    std::shared_ptr<const std::string> held = std::move(bytes);
    // frames_ is an int, so a longer stated length could not be held either.
    if (stated == 0 || stated > unsigned(std::numeric_limits<int>::max())) {
        // No length to play by until it is decoded: decode it now.
        clip->SetSamples(DecodeAll(v, info.channels, 0, held));
        return clip;
    }
#ifdef __EMSCRIPTEN__
    clip->SetSamples(DecodeAll(v, info.channels, stated, held));  // the web build has no threads
#else
    try {
        clip->decoding_ = std::async(std::launch::async, DecodeAll, v, info.channels, stated, held);
        clip->frames_ = int(stated);
    } catch (const std::system_error&) {
        // DecodeAll never ran, so `v` is still open and can be decoded here.
        clip->SetSamples(DecodeAll(v, info.channels, stated, held));  // no thread to be had
    }
#endif
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::Load(const std::string& file, const std::string& path,
                                           std::string& error) {
    std::unique_ptr<AudioClip> clip;
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".ogg") == 0)
        clip = LoadOgg(file, error);
    else
        clip = LoadWav(file, error);
    // Without a slash, find_last_of gives npos and npos + 1 is 0, so the whole path becomes the
    // name.
    if (clip) clip->name = path.substr(path.find_last_of('/') + 1);
    return clip;
}

void AudioClip::RegisterLoader(AssetDatabase& assets) {
    assets.RegisterLoader<AudioClip>({".wav", ".ogg"}, &AudioClip::Load);
}

}  // namespace rh
