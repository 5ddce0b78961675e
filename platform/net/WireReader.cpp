/*
 * Decodes fields by advancing pos_ over a buffer it does not own. Each read passes through Need,
 * directly or by way of a smaller read, so a latched error or a short buffer stops it. An output
 * is written only when its whole read succeeds, though a failed String or Payload may already have
 * moved pos_.
 */
#include "platform/net/WireReader.h"

#include <cmath>

#include "platform/core/StdCompat.h"
#include "platform/net/WireLimits.h"

namespace rh {

bool WireReader::Fail(const char* why) {
    // Only the pointer is kept, so the text must outlive the reader, as a literal does.
    if (!error_) error_ = why;
    return false;
}

bool WireReader::Need(std::size_t n) {
    if (error_) return false;
    // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could.
    if (size_ - pos_ < n) return Fail("truncated");
    return true;
}

bool WireReader::U8(std::uint8_t& out) {
    if (!Need(1)) return false;
    out = data_[pos_++];
    return true;
}

bool WireReader::U16(std::uint16_t& out) {
    if (!Need(2)) return false;
    out = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool WireReader::I32(std::int32_t& out) {
    if (!Need(4)) return false;
    std::uint32_t u = 0;
    // Widened to unsigned before shifting, since a high byte moved up 24 bits could overflow a
    // signed int.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    out = static_cast<std::int32_t>(u);
    return true;
}

bool WireReader::F32(float& out) {
    std::int32_t bits = 0;
    if (!I32(bits)) return false;
    const float v = std::bit_cast<float>(bits);
    if (!std::isfinite(v)) return Fail("non-finite float");
    out = v;
    return true;
}

bool WireReader::String(std::string& out, std::size_t maxBytes) {
    std::uint16_t length = 0;
    if (!U16(length)) return false;
    if (length > maxBytes) return Fail("string too long");
    if (!Need(length)) return false;
    out.assign(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return true;
}

bool WireReader::Payload(NetPayload& out) {
    std::uint8_t count = 0;
    if (!U8(count)) return false;
    if (count > WireLimits::kMaxPayloadValues) return Fail("too many payload values");
    // Filled locally so that a bad value halfway through leaves out untouched.
    NetPayload values;
    values.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        std::uint8_t tag = 0;
        if (!U8(tag)) return false;
        if (tag == WireLimits::kTagInt) {
            std::int32_t v = 0;
            if (!I32(v)) return false;
            values.emplace_back(v);
        } else if (tag == WireLimits::kTagString) {
            std::string s;
            if (!String(s, WireLimits::kMaxStringBytes)) return false;
            values.emplace_back(std::move(s));
        } else {
            return Fail("unknown payload tag");
        }
    }
    out = std::move(values);
    return true;
}

}  // namespace rh
