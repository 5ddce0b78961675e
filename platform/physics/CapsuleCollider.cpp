/*
 * Derives shape and volume through one helper, so both use the same scaled radius and length.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>

namespace rh {

namespace {

// Radius across the axis and straight length between the two cap centres, scaled.
void Dimensions(float radius, float height, int axis, const Vector3& scale, float& r, float& len) {
    // The larger cross scale wins, keeping the section round.
    float across = axis == 0
                       ? std::max(scale.y, scale.z)
                       : (axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y));
    r = std::max(1e-4f, radius * across);
    // Height 2 and radius 0.5 at scale 1 leave 1; a height below the diameter leaves 0, a sphere.
    len = std::max(0.0f, height * scale[axis] - 2.0f * r);
}

}  // namespace

ColliderShape CapsuleCollider::Shape(const Vector3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.axis = direction_;
    Dimensions(radius_, height_, direction_, scale, s.radius, s.length);
    return s;
}

float CapsuleCollider::Volume(const Vector3& scale) const {
    float r, len;
    Dimensions(radius_, height_, direction_, scale, r, len);
    // A cylinder plus two half spheres, with pi r² factored out.
    return kPi * r * r * (len + 4.0f / 3.0f * r);
}

}  // namespace rh
