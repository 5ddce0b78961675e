#pragma once
#include "platform/physics/Collider.h"

namespace rh {

// A capsule: `height` is the whole length tip to tip (at least 2 x radius), along the local
// axis `direction` (0 = X, 1 = Y, 2 = Z).
class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;

    static void Fields(FieldBinder<CapsuleCollider>& f) {
        BaseFields(f);
        BindProperty(f, "radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius);
        BindProperty(f, "height", &CapsuleCollider::height, &CapsuleCollider::SetHeight);
        BindProperty(f, "direction", &CapsuleCollider::direction, &CapsuleCollider::SetDirection);
    }

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace rh
