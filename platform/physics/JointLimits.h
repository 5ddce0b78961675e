#pragma once

namespace rh {

// Angle limits of a hinge, in degrees.
struct JointLimits {
    float min = -45.0f;
    float max = 45.0f;

    bool operator==(const JointLimits&) const = default;
};

}  // namespace rh
