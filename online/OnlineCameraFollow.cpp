#include "online/OnlineCameraFollow.h"

#include "online/OnlineEventManager.h"
#include "platform/core/Engine.h"

namespace rh {

void OnlineCameraFollow::Start() {
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (!OEM) {
        log().Warning("OnlineCameraFollow: no OnlineEventManager in the scene");
        return;
    }
    OEM->setPlayer.AddListener(this, &OnlineCameraFollow::SetPlayer);
    OEM->startGame.AddListener(this, &OnlineCameraFollow::SetCamera);
}

void OnlineCameraFollow::SetPlayer(Transform* car) {
    carTransform = car;
    player = car ? &car->gameObject() : nullptr;
}

// Without a local car (it was never spawned) there is nothing to follow.
void OnlineCameraFollow::SetCamera() {
    if (!carTransform) return;
    StartFollowing();
}

}  // namespace rh
