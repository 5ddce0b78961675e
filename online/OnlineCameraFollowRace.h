#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;
class OnlineEventManager;
class Transform;

// The race camera: eases toward a marker carried by the local car and looks at once at a
// second one, so it keeps its place behind the car whichever way the car heads.
class OnlineCameraFollowRace : public Behaviour {
public:
    Ref<GameObject> player;
    Ref<Transform> carTransform;
    Ref<Transform> pos;
    Ref<Transform> lookAtPoint;
    float followSpeed = 2.0f;
    Ref<OnlineEventManager> OEM;
    bool isStarted = false;

    static void Fields(FieldBinder<OnlineCameraFollowRace>& f) {
        f("followSpeed", &OnlineCameraFollowRace::followSpeed);
    }

    void Start() override;
    void FixedUpdate() override;
    void SetPlayer(Transform* car);
    void SetCamera();
};

}  // namespace rh
