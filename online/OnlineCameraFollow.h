#pragma once
#include "platform/core/Ref.h"
#include "vehicle/CameraFollow.h"

namespace rh {

class OnlineEventManager;

// The chase camera of the online match: told the local car by the hub's `setPlayer`, it starts
// following at `startGame`; the follow step is the offline one.
class OnlineCameraFollow : public CameraFollow {
public:
    Ref<OnlineEventManager> OEM;

    void Start() override;
    void SetPlayer(Transform* car);
    void SetCamera();
};

}  // namespace rh
