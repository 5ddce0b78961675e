#pragma once

#include <memory>

#include "platform/net/INetTransport.h"

namespace rh {

// The transport of the target the game was built for: ENet on desktop, a WebSocket in the
// browser.
std::unique_ptr<INetTransport> MakeNetTransport();

}  // namespace rh
