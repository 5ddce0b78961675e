#pragma once
#include <vector>

#include "platform/core/Math.h"

namespace rh {

// A collider's geometry at its object's scale, around its own centre, as the world builds it.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Cylinder, Mesh };

    Kind kind = Kind::Box;
    Vector3 halfExtents{0.5f};  // Box, Cylinder
    float radius = 0.5f;        // Sphere, Capsule
    float length = 0.0f;        // Capsule: between the two cap centres
    int axis = 1;               // Capsule, Cylinder: 0 = X, 1 = Y, 2 = Z
    // Mesh: corners, three per triangle; none makes a shape that collides with nothing.
    std::vector<Vector3> corners;
};

}  // namespace rh
