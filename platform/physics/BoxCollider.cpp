#include "platform/physics/BoxCollider.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>

#include "platform/physics/BulletMath.h"

namespace rh {

void BoxCollider::SetSize(const Vector3& s) {
    size_ = glm::abs(s);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(const Vector3& scale) const {
    Vector3 half = glm::max(size_ * scale * 0.5f, Vector3(1e-4f));
    auto box = std::make_unique<btBoxShape>(ToBt(half));
    // Bullet keeps the margin inside the box; thin boxes need a thin margin.
    box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
    return box;
}

float BoxCollider::Volume(const Vector3& scale) const {
    Vector3 s = size_ * scale;
    return s.x * s.y * s.z;
}

}  // namespace rh
