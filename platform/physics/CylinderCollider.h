#pragma once
#include "platform/physics/AxialCollider.h"

namespace rh {

// A cylinder of `radius` and whole `height` along the local axis `direction` (0 = X, 1 = Y,
// 2 = Z); a rotating shaft is one along X or Z.
class CylinderCollider : public AxialCollider {
public:
    ColliderShape Shape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;
};

}  // namespace rh
