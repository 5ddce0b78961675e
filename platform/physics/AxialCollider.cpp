/*
 * Keeps radius and height non-negative and the axis within 0 to 2, reporting each set through
 * ShapeChanged.
 */
#include "platform/physics/AxialCollider.h"

#include <algorithm>

namespace rh {

void AxialCollider::SetRadius(float r) {
    radius_ = r < 0.0f ? 0.0f : r;
    ShapeChanged();
}

void AxialCollider::SetHeight(float h) {
    height_ = h < 0.0f ? 0.0f : h;
    ShapeChanged();
}

void AxialCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    ShapeChanged();
}

}  // namespace rh
