#pragma once
#include <cstdint>
#include <random>

namespace rh {

// The engine's random numbers: integer ranges exclude the upper bound, float ranges include
// both ends. Seeded from the "seed" setting when given, so runs can be repeated.
class Random {
public:
    explicit Random(uint32_t seed = 5489u) : gen_(seed) {}
    void Seed(uint32_t seed) { gen_.seed(seed); }
    // [min, max); returns min when max <= min.
    int Range(int min, int max);
    // [min, max]
    float Range(float min, float max);
    float Value() { return Range(0.0f, 1.0f); }

private:
    std::mt19937 gen_;
};

}  // namespace rh
