#pragma once

namespace rh {

// ENet needs one process-wide initialisation before any host is made.
class EnetLibrary {
public:
    // Safe to call from any thread, any number of times; false when ENet could not start.
    static bool Ensure();
};

}  // namespace rh
