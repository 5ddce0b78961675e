#pragma once

#include <cstddef>

namespace rh {

// Upper bounds every decoder enforces; a packet past any of them is dropped whole.
struct WireLimits {
    static constexpr std::size_t kMaxPacketBytes = 4096;
    // Received data one connection may have waiting for delivery (out of order or unread).
    static constexpr std::size_t kMaxWaitingBytes = 64 * 1024;
    static constexpr std::size_t kMaxStringBytes = 512;  // event and call arguments
    static constexpr std::size_t kMaxNameBytes = 64;     // app, version, room and call names
    static constexpr std::size_t kMaxPathBytes = 256;    // template paths
    static constexpr std::size_t kMaxPayloadValues = 32;
    // A player's nickname, in 16-bit text units; at 3 UTF-8 bytes a unit at most it always
    // fits a name.
    static constexpr std::size_t kMaxNicknameUnits = 20;
    static constexpr std::size_t kMaxActors = 255;
    static constexpr float kMaxCoordinate = 1.0e6f;  // positions and velocities
    // Tags of payload elements.
    static constexpr unsigned char kTagInt = 1;
    static constexpr unsigned char kTagString = 2;
};

static_assert(WireLimits::kMaxNicknameUnits * 3 <= WireLimits::kMaxNameBytes);

}  // namespace rh
