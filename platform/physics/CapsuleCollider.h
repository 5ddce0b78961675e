#pragma once
#include "platform/physics/AxialCollider.h"

namespace rh {

// A capsule: `height` is the whole length tip to tip (at least 2 x radius), along the local
// axis `direction` (0 = X, 1 = Y, 2 = Z).
class CapsuleCollider : public AxialCollider {
public:
    ColliderShape Shape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;
};

}  // namespace rh
