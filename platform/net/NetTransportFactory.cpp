/*
 * Chooses the transport at compile time, so each build includes just one implementation and
 * NetSession never has to name it.
 */
#include "platform/net/NetTransportFactory.h"

#ifdef __EMSCRIPTEN__
#include "platform/net/WebSocketTransport.h"
#else
#include "platform/net/EnetTransport.h"
#endif

namespace rh {

std::unique_ptr<INetTransport> MakeNetTransport() {
#ifdef __EMSCRIPTEN__
    return std::make_unique<WebSocketTransport>();
#else
    return std::make_unique<EnetTransport>();
#endif
}

}  // namespace rh
