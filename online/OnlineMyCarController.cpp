/*
 * Gates the base car controller by ownership: Start subscribes the owned car to the hub's result
 * and the helper's waypoint mode, then sets it up, and Update forwards to the base step.
 */
#include "online/OnlineMyCarController.h"

#include "online/OnlineCarHelper.h"
#include "online/OnlineEventManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"

namespace rh {

// A car without a network view counts as owned.
bool OnlineMyCarController::OwnsCar() const {
    const NetworkView* view = gameObject().GetComponent<NetworkView>();
    return !view || view->IsMine();
}

void OnlineMyCarController::Start() {
    // A mirror subscribes nothing and saves nothing: the owner's device drives that car.
    if (!OwnsCar()) return;
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    StartRun();
    if (OEM)
        OEM->finishGame.AddListener(this, &OnlineMyCarController::FinishGamePlayer);
    else
        log().Warning("OnlineMyCarController: no OnlineEventManager in the scene");
    carHelper = gameObject().GetComponent<OnlineCarHelper>();
    // ChangeStatus is inherited, so its pointer has the base class's type; naming MyCarController
    // makes the template argument agree with it.
    if (carHelper)
        carHelper->waypointDel.AddListener<MyCarController>(this,
                                                            &OnlineMyCarController::ChangeStatus);
    SetUpCar();
}

void OnlineMyCarController::Update() {
    if (!OwnsCar()) return;
    MyCarController::Update();
}

void OnlineMyCarController::FinishGamePlayer(int i) {
    if (i == 1) WinPlayer();
    if (i == 2) LosePlayer();
}

}  // namespace rh
