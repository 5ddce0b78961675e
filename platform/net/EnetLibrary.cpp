#include "platform/net/EnetLibrary.h"

#include <enet/enet.h>

#include <cstdlib>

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

}  // namespace rh
