/*
 * Shape and volume take their radius from one scaling helper, so both agree for the same scale.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>

namespace rh {

void SphereCollider::SetRadius(float r) {
    radius_ = r < 0.0f ? 0.0f : r;
    ShapeChanged();
}

static float ScaledRadius(float r, const Vector3& scale) {
    // Scale (1, 3, 2) turns radius 0.5 into 1.5; a zero radius still yields 1e-4.
    return std::max(1e-4f, r * std::max({scale.x, scale.y, scale.z}));
}

ColliderShape SphereCollider::Shape(const Vector3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.radius = ScaledRadius(radius_, scale);
    return s;
}

float SphereCollider::Volume(const Vector3& scale) const {
    float r = ScaledRadius(radius_, scale);
    return 4.0f / 3.0f * kPi * r * r * r;
}

}  // namespace rh
