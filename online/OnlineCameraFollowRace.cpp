/*
 * Moves the race camera in three stages driven by the hub's events. Start subscribes, setPlayer
 * stores the local car, and startGame finds the two markers on it and sets isStarted, after which
 * each FixedUpdate follows. setPlayer has to come before startGame, because SetCamera returns at
 * once without a car.
 */
#include "online/OnlineCameraFollowRace.h"

#include "online/OnlineEventManager.h"
#include "online/OnlineRaceCameraPos.h"
#include "online/OnlineRaceLookAtPoint.h"
#include "platform/core/Engine.h"

namespace rh {

void OnlineCameraFollowRace::Start() {
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (!OEM) {
        log().Warning("OnlineCameraFollowRace: no OnlineEventManager in the scene");
        return;
    }
    OEM->setPlayer.AddListener(this, &OnlineCameraFollowRace::SetPlayer);
    OEM->startGame.AddListener(this, &OnlineCameraFollowRace::SetCamera);
}

void OnlineCameraFollowRace::SetPlayer(Transform* car) {
    carTransform = car;
    player = car ? &car->gameObject() : nullptr;
}

// A car without both markers leaves the camera where it is.
void OnlineCameraFollowRace::SetCamera() {
    if (!player) return;
    auto* cameraPos = player->GetComponentInChildren<OnlineRaceCameraPos>(true);
    auto* lookAt = player->GetComponentInChildren<OnlineRaceLookAtPoint>(true);
    pos = cameraPos ? &cameraPos->transform() : nullptr;
    lookAtPoint = lookAt ? &lookAt->transform() : nullptr;
    if (!pos || !lookAtPoint) {
        log().Warning("OnlineCameraFollowRace: " + player->name +
                      " carries no race camera markers; the camera stays put");
        return;
    }
    isStarted = true;
}

void OnlineCameraFollowRace::FixedUpdate() {
    if (!isStarted || !pos || !lookAtPoint) return;
    Transform& self = transform();
    // The share of the gap closed in this step: speed 2 and a step of 0.02 s give 0.04, or 4
    // percent. The clamp keeps a long step from overshooting the marker.
    const float t = Clamp01(followSpeed * time().deltaTime);
    const Vector3 current = self.position();
    self.SetPosition(current + (pos->position() - current) * t);
    // Aimed after the move, so the view direction fits the new position.
    self.LookAt(lookAtPoint->position(), Vector3(0.0f, 1.0f, 0.0f));
}

}  // namespace rh
