#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class IRotatorEvents;
class Rigidbody;

// Spins windmills, fans and coins at a slightly random rate, once per physics step. In the
// online match it stands still until the race starts.
class WNDRotator : public Behaviour {
public:
    Vector3 rotationSpeed{0.0f};
    float speed = 0.0f;
    Ref<IRotatorEvents> OEM;
    bool isRotate = false;

    static constexpr int kOnlineScene = 2;

    static void Fields(FieldBinder<WNDRotator>& f) {
        f("rotationSpeed", &WNDRotator::rotationSpeed);
    }

    void Start() override;
    void FixedUpdate() override;
    bool WantsUpdate() const override { return false; }
    void StartRotating() { isRotate = true; }

private:
    // The turn of one step, worked out again only when the speed changes.
    const Quaternion& Step();

    Ref<Rigidbody> body_;  // a kinematic body turns through the physics
    Vector3 stepSpeed_{0.0f};
    Quaternion step_{1, 0, 0, 0};
};

}  // namespace rh
