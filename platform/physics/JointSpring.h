#pragma once

namespace rh {

// A spring with a damper pulling towards a target: a wheel's suspension (target as a fraction
// of the travel, 0 = fully extended) or a hinge's spring (target angle in degrees).
struct JointSpring {
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    bool operator==(const JointSpring&) const = default;
};

}  // namespace rh
