/*
 * Ties component names to the C++ classes behind them, for the lobby, the match scene and the
 * online cars. RegisterOnlineComponents makes one pass over the registry it is handed and keeps no
 * state of its own. Each string equals the name of the class it stands for, so renaming a class
 * means deciding whether its registered name may change too.
 */
#include "online/OnlineComponents.h"

#include "online/OnlineCameraFollow.h"
#include "online/OnlineCameraFollowRace.h"
#include "online/OnlineCarHelper.h"
#include "online/OnlineCarView.h"
#include "online/OnlineCoin.h"
#include "online/OnlineEmojiManager.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineMenuManager.h"
#include "online/OnlineMyCarController.h"
#include "online/OnlineRaceCameraPos.h"
#include "online/OnlineRaceLookAtPoint.h"
#include "online/OnlineScoreManager.h"
#include "online/OnlineSpawnManager.h"
#include "online/OnlineWaypointSystem.h"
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
    // Here the offline class is named as a second type. OnlineCameraFollow derives from
    // CameraFollow, and OnlineCarHelper below derives from CarHelper.
    registry.Register<OnlineCameraFollow, CameraFollow>("OnlineCameraFollow");
    registry.Register<OnlineCameraFollowRace>("OnlineCameraFollowRace");
    registry.Register<OnlineWaypointSystem, WaypointSystem>("OnlineWaypointSystem");
    // The online cars.
    registry.Register<OnlineMyCarController, MyCarController>("OnlineMyCarController");
    registry.Register<OnlineCarHelper, CarHelper>("OnlineCarHelper");
    registry.Register<OnlineCarView>("OnlineCarView");
    registry.Register<OnlineRaceCameraPos>("OnlineRaceCameraPos");
    registry.Register<OnlineRaceLookAtPoint>("OnlineRaceLookAtPoint");
}

}  // namespace rh
