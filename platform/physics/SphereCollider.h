#pragma once
#include "platform/physics/Collider.h"

namespace rh {

// A sphere of `radius` around `center`; scaled by the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);

    ColliderShape Shape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;

    static void Fields(FieldBinder<SphereCollider>& f) {
        BindProperty(f, "radius", &SphereCollider::radius, &SphereCollider::SetRadius,
                     FieldRange::AtLeast(0));
    }

private:
    float radius_ = 0.5f;
};

}  // namespace rh
