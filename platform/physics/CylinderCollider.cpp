/*
 * Builds a cylinder's half extents once for both its shape and its volume.
 */
#include "platform/physics/CylinderCollider.h"

#include <algorithm>

namespace rh {

namespace {

Vector3 HalfExtents(float radius, float height, int axis, const Vector3& scale) {
    // The radius fills all three entries, then the axis entry is replaced by half the height.
    // Unequal cross scales give an elliptical section.
    Vector3 half = glm::max(Vector3(radius) * scale, Vector3(1e-4f));
    half[axis] = std::max(1e-4f, 0.5f * height * scale[axis]);
    return half;
}

}  // namespace

ColliderShape CylinderCollider::Shape(const Vector3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Cylinder;
    s.axis = direction_;
    s.halfExtents = HalfExtents(radius_, height_, direction_, scale);
    return s;
}

float CylinderCollider::Volume(const Vector3& scale) const {
    Vector3 half = HalfExtents(radius_, height_, direction_, scale);
    // The two axes across the cylinder: direction 2 gives 0 and 1.
    int a = direction_, b = (direction_ + 1) % 3, c = (direction_ + 2) % 3;
    return kPi * half[b] * half[c] * 2.0f * half[a];
}

}  // namespace rh
