#pragma once
#include "platform/physics/Collider.h"

namespace rh {

// A cylinder of `radius` and whole `height` along the local axis `direction` (0 = X, 1 = Y,
// 2 = Z); a rotating shaft is one along X or Z.
class CylinderCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;

    static void Fields(FieldBinder<CylinderCollider>& f) {
        BaseFields(f);
        BindProperty(f, "radius", &CylinderCollider::radius, &CylinderCollider::SetRadius);
        BindProperty(f, "height", &CylinderCollider::height, &CylinderCollider::SetHeight);
        BindProperty(f, "direction", &CylinderCollider::direction, &CylinderCollider::SetDirection);
    }

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace rh
