/*
 * Lays out fields low byte first, as WireReader expects them, with a byte count before each string
 * and a tag before each payload value.
 */
#include "platform/net/WireWriter.h"

#include <cstring>

#include "platform/core/StdCompat.h"
#include "platform/net/WireLimits.h"

namespace rh {

void WireWriter::U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void WireWriter::I32(std::int32_t v) {
    // Unsigned, so that negative values shift as plain bits: -2 goes out as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<std::uint8_t>(u >> shift));
}

void WireWriter::F32(float v) {
    I32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void WireWriter::String(std::string_view s) {
    U16(static_cast<std::uint16_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void WireWriter::Payload(const NetPayload& payload) {
    U8(static_cast<std::uint8_t>(payload.size()));
    for (const NetValue& value : payload) {
        // Whatever is not an int must be a string, or std::get below throws.
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            U8(WireLimits::kTagInt);
            I32(*i);
        } else {
            U8(WireLimits::kTagString);
            String(std::get<std::string>(value));
        }
    }
}

}  // namespace rh
