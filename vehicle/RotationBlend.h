#pragma once
#include "platform/core/Math.h"

namespace rh {

// Normalised linear blend from `from` toward `to` along the shorter way; t is clamped to 0..1.
inline Quaternion BlendRotation(const Quaternion& from, Quaternion to, float t) {
    if (glm::dot(from, to) < 0.0f) to = -to;
    t = Clamp01(t);
    return glm::normalize(from * (1.0f - t) + to * t);
}

}  // namespace rh
