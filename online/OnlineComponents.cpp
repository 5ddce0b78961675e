#include "online/OnlineComponents.h"

#include "online/OnlineCoin.h"
#include "online/OnlineEmojiManager.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineMenuManager.h"
#include "online/OnlineScoreManager.h"
#include "online/OnlineSpawnManager.h"
#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterOnlineComponents(ComponentRegistry& registry) {
    // Lobby (main menu scene).
    registry.Register<OnlineMenuManager>("OnlineMenuManager");
    // Match scene.
    registry.Register<OnlineEventManager>("OnlineEventManager");
    registry.Register<OnlineGameManager>("OnlineGameManager");
    registry.Register<OnlineSpawnManager>("OnlineSpawnManager");
    registry.Register<OnlineScoreManager>("OnlineScoreManager");
    registry.Register<OnlineCoin>("OnlineCoin");
    registry.Register<OnlineEmojiManager>("OnlineEmojiManager");
}

}  // namespace rh
