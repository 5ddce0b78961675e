/*
 * Builds Bullet cylinders and their volume from one set of scaled half extents, so both follow the
 * same axis, scale and minimum size.
 */
#include "platform/physics/CylinderCollider.h"

#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include <algorithm>

#include "platform/physics/BulletMath.h"

namespace rh {

namespace {

// Uneven scale across the axis is kept, giving an elliptical section. The axis entry, first filled
// from the radius, is then replaced by half the height.
Vector3 HalfExtents(float radius, float height, int axis, const Vector3& scale) {
    Vector3 half = glm::max(Vector3(radius) * scale, Vector3(1e-4f));
    half[axis] = std::max(1e-4f, 0.5f * height * scale[axis]);
    return half;
}

}  // namespace

std::unique_ptr<btCollisionShape> CylinderCollider::CreateShape(const Vector3& scale) const {
    Vector3 half = HalfExtents(radius_, height_, direction_, scale);
    std::unique_ptr<btCylinderShape> shape;
    if (direction_ == 0)
        shape = std::make_unique<btCylinderShapeX>(ToBt(half));
    else if (direction_ == 2)
        shape = std::make_unique<btCylinderShapeZ>(ToBt(half));
    else
        shape = std::make_unique<btCylinderShape>(ToBt(half));
    // The margin shrinks with the thinnest half extent: 0.1 gives 0.02, while 0.2 or more gives
    // the full 0.04.
    shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
    return shape;
}

float CylinderCollider::Volume(const Vector3& scale) const {
    Vector3 half = HalfExtents(radius_, height_, direction_, scale);
    // b and c are the two cross axes: direction 2 gives 0 and 1.
    int a = direction_, b = (direction_ + 1) % 3, c = (direction_ + 2) % 3;
    return kPi * half[b] * half[c] * 2.0f * half[a];
}

}  // namespace rh
