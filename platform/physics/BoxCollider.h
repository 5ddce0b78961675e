#pragma once
#include "platform/physics/Collider.h"

namespace rh {

// A box of `size` (full extents) around `center`.
class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    // Stores absolute values, so (-2, 1, 1) reads back as (2, 1, 1).
    void SetSize(const Vector3& s);

    ColliderShape Shape(const Vector3& scale) const override;
    float Volume(const Vector3& scale) const override;

    static void Fields(FieldBinder<BoxCollider>& f) {
        BindProperty(f, "size", &BoxCollider::size, &BoxCollider::SetSize);
    }

private:
    Vector3 size_{1.0f};
};

}  // namespace rh
