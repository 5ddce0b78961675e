#pragma once
#include "platform/core/Ref.h"
#include "vehicle/CarHelper.h"

namespace rh {

class OnlineEventManager;

// The car helper of the online match: the offline helper's ground test, air moves, jump, flip,
// resets, triggers and autopilot, on the device that owns the car only, reporting to the hub.
// Every copy, mirrors included, answers the remote call "ChangeColor".
class OnlineCarHelper : public CarHelper {
public:
    int mapLength = 0;
    Ref<OnlineEventManager> OEM;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    void ChangeColor(int i);
    void SetMapLength(int i) { mapLength = i; }
    void FinishGamePlayer(int i);

protected:
    bool OffTrack(float z) const override;
    void RaiseFixRot() override;
    void RaiseWin() override;
    void RaiseAddScore() override;
    void TakeCoin(GameObject& coin) override;
    void EnterWaypoints(GameObject& path) override;

private:
    bool OwnsCar() const;
};

}  // namespace rh
