#pragma once
#include "platform/physics/Collider.h"

namespace rh {

// A round shape of `radius` and whole `height` along the local axis `direction`
// (0 = X, 1 = Y, 2 = Z): the common part of capsules and cylinders.
class AxialCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);

    static void Fields(FieldBinder<AxialCollider>& f) {
        BindProperty(f, "radius", &AxialCollider::radius, &AxialCollider::SetRadius,
                     FieldRange::AtLeast(0));
        BindProperty(f, "height", &AxialCollider::height, &AxialCollider::SetHeight,
                     FieldRange::AtLeast(0));
        BindProperty(f, "direction", &AxialCollider::direction, &AxialCollider::SetDirection,
                     FieldRange::Between(0, 2));
    }

protected:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace rh
