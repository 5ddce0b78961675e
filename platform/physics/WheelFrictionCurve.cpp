#include "platform/physics/WheelFrictionCurve.h"

#include <algorithm>
#include <cmath>

namespace rh {

namespace {

constexpr float kMinSlip = 1e-4f;
// The fall from the extremum to the asymptote spans at least this share of the extremum slip.
constexpr float kMinFallShare = 0.5f;

float Extremum(const WheelFrictionCurve& c) {
    return std::max(c.extremumSlip, kMinSlip);
}

}  // namespace

float WheelFrictionCurve::EffectiveAsymptoteSlip() const {
    float es = Extremum(*this);
    return es + std::max(asymptoteSlip - es, kMinFallShare * es);
}

float WheelFrictionCurve::Evaluate(float slip) const {
    float v = std::abs(slip);
    float es = Extremum(*this);
    float as = EffectiveAsymptoteSlip();
    float f;
    if (v < es) {
        float a = v / es;
        f = extremumValue * (-a * a * a + a * a + a);
    } else if (v < as) {
        float a = (v - es) / (as - es);
        f = extremumValue + (asymptoteValue - extremumValue) * (3.0f * a * a - 2.0f * a * a * a);
    } else {
        f = asymptoteValue;
    }
    f *= stiffness;
    return slip < 0.0f ? -f : f;
}

float WheelFrictionCurve::MaxSlope() const {
    // The rising part -a^3 + a^2 + a is steepest at a = 1/3, with slope 4/3.
    return std::abs(extremumValue * stiffness) * (4.0f / 3.0f) / Extremum(*this);
}

}  // namespace rh
