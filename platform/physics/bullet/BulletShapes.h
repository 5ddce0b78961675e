#pragma once
#include <memory>

#include "platform/physics/ColliderShape.h"

class btCollisionShape;

namespace rh {

// The Bullet shape for a collider's geometry.
std::unique_ptr<btCollisionShape> MakeBulletShape(const ColliderShape& shape);

}  // namespace rh
