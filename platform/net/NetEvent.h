#pragma once

#include <cstdint>

#include "platform/net/NetPayload.h"

namespace rh {

// A custom event as received: the code, who sent it (stamped by the server) and the payload.
struct NetEvent {
    std::uint8_t code = 0;
    std::int32_t sender = 0;
    NetPayload payload;
};

}  // namespace rh
