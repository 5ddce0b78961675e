#include "online/OnlineCarHelper.h"

#include <string>

#include "game/PlayerControls.h"
#include "online/IOthersOnline.h"
#include "online/OnlineEventManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "track/WaypointSystem.h"

namespace rh {

bool OnlineCarHelper::OwnsCar() const {
    const NetworkView* view = gameObject().GetComponent<NetworkView>();
    return !view || view->IsMine();
}

void OnlineCarHelper::Awake() {
    // Every copy is repainted by its owner's call, so the method is there on mirrors too.
    if (NetworkView* view = gameObject().GetComponent<NetworkView>())
        view->RegisterRpc("ChangeColor", this, &OnlineCarHelper::ChangeColor);
    if (OwnsCar()) CarHelper::Awake();
}

void OnlineCarHelper::OnEnable() {
    if (OwnsCar() && control) CarHelper::OnEnable();
}

void OnlineCarHelper::OnDisable() {
    if (OwnsCar() && control) CarHelper::OnDisable();
}

void OnlineCarHelper::Start() {
    if (!OwnsCar()) return;
    status = Status::normal;
    materialNum = engine().System<PlayerPrefs>()->GetInt("Material");
    log().Debug("Material " + std::to_string(materialNum));
    if (NetworkView* view = gameObject().GetComponent<NetworkView>())
        view->RPC("ChangeColor", NetTarget::All, {materialNum});
    else
        ChangeColor(materialNum);
    rb = gameObject().GetComponent<Rigidbody>();
    if (rb) rb->SetUseGravity(true);
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (OEM) {
        OEM->finishGame.AddListener(this, &OnlineCarHelper::FinishGamePlayer);
        OEM->setMapLength.AddListener(this, &OnlineCarHelper::SetMapLength);
    } else {
        log().Warning("OnlineCarHelper: no OnlineEventManager in the scene");
    }
    SetUpControl();
}

void OnlineCarHelper::Update() {
    if (!OwnsCar()) return;
    CarHelper::Update();
}

void OnlineCarHelper::OnTriggerEnter(Collider& other) {
    if (!OwnsCar()) return;
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    CarHelper::OnTriggerEnter(other);
}

// Only the car's owner paints it; a call from anybody else is dropped.
void OnlineCarHelper::ChangeColor(int i) {
    if (const NetworkView* view = gameObject().GetComponent<NetworkView>()) {
        const std::int32_t sender = view->RpcSender();
        if (sender != 0 && sender != view->OwnerActor()) {
            log().Warning("ChangeColor on " + gameObject().name + " from player " +
                          std::to_string(sender) + ", who does not own it: ignored");
            return;
        }
    }
    PaintBody(i);
}

void OnlineCarHelper::FinishGamePlayer(int i) {
    if (i == 2) isLose = true;
    if (i == 1) isWin = true;
}

bool OnlineCarHelper::OffTrack(float z) const {
    return z > static_cast<float>(mapLength + 1000) || z < -50.0f;
}

void OnlineCarHelper::RaiseFixRot() {
    if (OEM) OEM->FixRotEvent.Invoke();
}

// The result comes back as `finishGame` once the message has gone round the room.
void OnlineCarHelper::RaiseWin() {
    if (OEM) OEM->win.Invoke(1);
}

void OnlineCarHelper::RaiseAddScore() {
    if (OEM) OEM->AddScoreEvent.Invoke();
}

// An online coin removes itself, here and on the other devices; the safe place stays.
void OnlineCarHelper::TakeCoin(GameObject& coin) {
    RaiseAddScore();
    if (auto* others = coin.GetComponent<IOthersOnline>()) others->DoOthers();
}

// Two cars share the match: the path flies the car that entered it.
void OnlineCarHelper::EnterWaypoints(GameObject& path) {
    if (auto* waypoints = path.GetComponent<WaypointSystem>()) waypoints->carHelper = this;
    CarHelper::EnterWaypoints(path);
}

}  // namespace rh
