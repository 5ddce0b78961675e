#pragma once

#include <string>

#include "platform/remoteconfig/ConfigOrigin.h"

namespace rh {

// What a finished fetch reports to its listeners.
struct ConfigResponse {
    ConfigOrigin requestOrigin = ConfigOrigin::Default;
    // Why the remote answer was not used; empty when it was.
    std::string failure;
};

}  // namespace rh
