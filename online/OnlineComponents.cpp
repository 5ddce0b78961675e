#include "online/OnlineComponents.h"

#include "online/OnlineEventManager.h"
#include "online/OnlineMenuManager.h"
#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterOnlineComponents(ComponentRegistry& registry) {
    // Lobby (main menu scene).
    registry.Register<OnlineMenuManager>("OnlineMenuManager");
    // Match scene.
    registry.Register<OnlineEventManager>("OnlineEventManager");
}

}  // namespace rh
