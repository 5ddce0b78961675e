#include "platform/core/Random.h"

namespace rh {

int Random::Range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(gen_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    // Draw on a closed grid so both ends can come out.
    constexpr uint32_t kSteps = 1u << 24;
    std::uniform_int_distribution<uint32_t> d(0, kSteps);
    return min + (max - min) * (static_cast<float>(d(gen_)) / static_cast<float>(kSteps));
}

}  // namespace rh
