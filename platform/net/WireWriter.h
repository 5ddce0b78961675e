#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/net/NetPayload.h"

namespace rh {

// Appends little-endian fields to a byte buffer. Writing never fails; the receiving decoder
// enforces the limits, and NetMessage::Encode refuses to build what its decoder would reject.
class WireWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void I32(std::int32_t v);
    void F32(float v);
    void String(std::string_view s);
    void Payload(const NetPayload& payload);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace rh
