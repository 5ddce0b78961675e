#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;
class Transform;

// The chase camera: trails the car at a fixed offset in world axes (always on the -Z side),
// easing its position and turning to look at the car in every physics step.
class CameraFollow : public Behaviour {
public:
    Ref<GameObject> player;
    Ref<Transform> carTransform;
    float followSpeed = 2.0f;
    float lookSpeed = 5.0f;
    Vector3 initialCameraPosition{0.0f};
    Vector3 initialCarPosition{0.0f};
    Vector3 absoluteInitCameraPosition{0.0f};
    float offsetY = 0.0f;
    float offsetZ = 0.0f;
    bool isStarted = false;

    static void Fields(FieldBinder<CameraFollow>& f) {
        f("followSpeed", &CameraFollow::followSpeed, FieldRange::AtLeast(0));
        f("lookSpeed", &CameraFollow::lookSpeed, FieldRange::AtLeast(0));
        f("offsetY", &CameraFollow::offsetY);
        f("offsetZ", &CameraFollow::offsetZ);
    }

    void Start() override;
    void FixedUpdate() override;
    void SetCamera();
    // Straight to its place behind the car, looking at it: a car put back after a fall is seen
    // in the same frame, not after a glide through the scenery between.
    void SnapBehindCar();

protected:
    // Takes the follow offset from the car in `carTransform` and starts following.
    void StartFollowing();
};

}  // namespace rh
