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

protected:
    template <class T>
    static void AxialFields(FieldBinder<T>& f) {
        BaseFields(f);
        BindProperty(f, "radius", &T::radius, &T::SetRadius);
        BindProperty(f, "height", &T::height, &T::SetHeight);
        BindProperty(f, "direction", &T::direction, &T::SetDirection);
    }

    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace rh
