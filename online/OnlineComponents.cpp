#include "online/OnlineComponents.h"

#include "online/OnlineEventManager.h"
#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterOnlineComponents(ComponentRegistry& registry) {
    // Match scene.
    registry.Register<OnlineEventManager>("OnlineEventManager");
}

}  // namespace rh
