#pragma once

#include <cstdint>

namespace rh {

// Receivers of an event or remote call within the sender's room.
enum class NetTarget : std::uint8_t {
    Others = 0,  // everybody but the sender
    All = 1,     // everybody, the sender included (it gets its own copy back from the server)
};

}  // namespace rh
