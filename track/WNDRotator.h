#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class Camera;
class IRotatorEvents;
class Rigidbody;

// Spins windmills, fans and coins at a slightly random rate, once per physics step. In the
// online match it stands still until the race starts. Scenery that is only drawn (meshes, no
// colliders or anything else below it) rests while it is beyond the camera's sight and turns
// the steps it missed when it wakes, so it ends exactly where turning every step would.
class WNDRotator : public Behaviour {
public:
    Vector3 rotationSpeed{0.0f};
    float speed = 0.0f;
    Ref<IRotatorEvents> OEM;
    bool isRotate = false;

    static constexpr int kOnlineScene = 2;
    // Beyond the far plane by this much, nothing the camera can cover during one rest sees it.
    static constexpr float kSightMargin = 400.0f;
    static constexpr int kRestSteps = 25;

    static void Fields(FieldBinder<WNDRotator>& f) {
        f("rotationSpeed", &WNDRotator::rotationSpeed);
    }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void FixedUpdate() override;
    bool WantsUpdate() const override { return false; }
    void StartRotating() { isRotate = true; }

private:
    // The turn of one step, worked out again only when the speed changes.
    const Quaternion& Step();
    // Turns the steps it rested through, those before `step`.
    void CatchUp(int64_t step);
    bool OnlyDrawn();
    bool InSight();

    Ref<Rigidbody> body_;  // a kinematic body turns through the physics
    Ref<Camera> camera_;
    Vector3 stepSpeed_{0.0f};
    Quaternion step_{1, 0, 0, 0};
    int64_t turnedStep_ = -1;  // the last step whose turn is in the transform
    bool onlyDrawn_ = false;
};

}  // namespace rh
