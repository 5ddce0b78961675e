#ifndef __EMSCRIPTEN__

#include "platform/net/EnetLibrary.h"

#include <enet/enet.h>

#include <cstdlib>

#include "platform/net/WireLimits.h"

namespace rh {

bool EnetLibrary::Ensure() {
    // A function-local static makes the first call initialise exactly once, thread-safely.
    static const bool ok = [] {
        if (enet_initialize() != 0) return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return ok;
}

void EnetLibrary::LimitTransport(ENetHost* host) {
    host->maximumPacketSize = WireLimits::kMaxPacketBytes;
    host->maximumWaitingData = WireLimits::kMaxWaitingBytes;
}

}  // namespace rh

#endif
