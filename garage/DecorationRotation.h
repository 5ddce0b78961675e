#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// Turns its object about its own vertical axis. The one that is not a decoration publishes
// its turn in rotationNow, which the garage's shown car follows.
class DecorationRotation : public Behaviour {
public:
    static constexpr float kSpeed = 15.0f;  // degrees a second, whatever the scene says

    float speed = kSpeed;
    bool isDecoration = false;
    static Quaternion rotationNow;

    static void Fields(FieldBinder<DecorationRotation>& f) {
        f("speed", &DecorationRotation::speed);
        f("isDecoration", &DecorationRotation::isDecoration);
    }

    void Start() override;
    void Update() override;
};

}  // namespace rh
