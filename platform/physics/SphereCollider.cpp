/*
 * The collision shape and the volume both use one scaled radius, so they agree in size.
 */
#include "platform/physics/SphereCollider.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>

namespace rh {

void SphereCollider::SetRadius(float r) {
    radius_ = r < 0.0f ? 0.0f : r;
    ShapeChanged();
}

static float ScaledRadius(float r, const Vector3& scale) {
    // The floor keeps a zero radius or scale from giving an empty sphere; 0.5 at scale (1, 3, 2)
    // gives 1.5.
    return std::max(1e-4f, r * std::max({scale.x, scale.y, scale.z}));
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(const Vector3& scale) const {
    return std::make_unique<btSphereShape>(ScaledRadius(radius_, scale));
}

float SphereCollider::Volume(const Vector3& scale) const {
    float r = ScaledRadius(radius_, scale);
    return 4.0f / 3.0f * kPi * r * r * r;
}

}  // namespace rh
