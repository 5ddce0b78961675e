#pragma once

namespace rh {

// A tyre's force per unit of load as a function of slip: rises to the extremum, falls to the
// asymptote, flat after it. The slip's unit is the wheel's (see WheelCollider): forward, a speed
// in units per second; sideways, the sideways speed per rolling speed.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    // Force per unit of load for a signed slip, stiffness included; odd in the slip. Defined for
    // any extremum: the fall to the asymptote always spans at least half the extremum slip, so
    // an extremum raised past the asymptote slip keeps the curve continuous.
    float Evaluate(float slip) const;
    // The asymptote slip actually used (the end of the fall).
    float EffectiveAsymptoteSlip() const;
    // The steepest slope of the curve (force per unit of load per unit of slip), for solvers.
    float MaxSlope() const;

    static WheelFrictionCurve ForwardDefault() { return {0.4f, 1.0f, 0.8f, 0.5f, 1.0f}; }
    static WheelFrictionCurve SidewaysDefault() { return {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; }

    bool operator==(const WheelFrictionCurve&) const = default;
};

}  // namespace rh
