/*
 * Stores a non-negative size and derives the scaled half extents and volume from it.
 */
#include "platform/physics/BoxCollider.h"

#include <algorithm>

namespace rh {

void BoxCollider::SetSize(const Vector3& s) {
    size_ = glm::abs(s);
    ShapeChanged();
}

ColliderShape BoxCollider::Shape(const Vector3& scale) const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    // A side of size 0 still gets half extent 0.0001.
    s.halfExtents = glm::max(size_ * scale * 0.5f, Vector3(1e-4f));
    return s;
}

float BoxCollider::Volume(const Vector3& scale) const {
    Vector3 s = size_ * scale;
    return s.x * s.y * s.z;
}

}  // namespace rh
