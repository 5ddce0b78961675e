#pragma once
#include "platform/core/Math.h"

namespace rh {

class Collider;

// Where a wheel touches the ground in the last physics step.
struct WheelHit {
    Collider* collider = nullptr;
    Vector3 point{0.0f};
    Vector3 normal{0.0f, 1.0f, 0.0f};
    Vector3 forwardDir{0.0f, 0.0f, 1.0f};
    Vector3 sidewaysDir{1.0f, 0.0f, 0.0f};
    float force = 0.0f;         // suspension load, newtons
    float forwardSlip = 0.0f;   // wheel surface speed minus ground speed, units per second
    float sidewaysSlip = 0.0f;  // sideways speed per rolling speed (+ = sliding right)
};

}  // namespace rh
