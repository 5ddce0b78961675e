#pragma once

typedef struct _ENetHost ENetHost;

namespace rh {

// ENet needs one process-wide initialisation before any host is made.
class EnetLibrary {
public:
    // Safe to call from any thread, any number of times; false when ENet could not start.
    static bool Ensure();
    // No message is larger than the wire format allows, so ENet refuses anything larger before
    // buffering its fragments (its own limit is 32 MB), and bounds what a peer may have waiting.
    static void LimitTransport(ENetHost* host);
};

}  // namespace rh
