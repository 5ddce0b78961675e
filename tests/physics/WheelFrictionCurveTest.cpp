/*
 * Checks the tyre friction curve as a pure function from slip to force factor, without a physics
 * scene. A table pins values along the default curve and along one with its extremum raised, and
 * sweeps then test that the curve has no jumps, also where the rule for the fall's width changes.
 * The last test feeds it zero slips.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/WheelFrictionCurve.h"

namespace rh {
namespace {

struct CurveCase {
    const char* what;
    WheelFrictionCurve curve;
    float slip;
    float expected;
};

const WheelFrictionCurve kSide = WheelFrictionCurve::SidewaysDefault();  // 0.2 1 0.5 0.75 1
const WheelFrictionCurve kDrift{1.0f, 1.0f, 0.5f, 0.75f, 1.0f};          // extremum raised 5x

TEST(WheelFrictionCurve, ValuesAlongTheCurve) {
    // On the default curve a slip of 0.35 is midway between 0.2 and 0.5, so it gives the mean of 1
    // and 0.75, which is 0.875. Half way up the rise gives 0.625, more than the 0.5 of a straight
    // line. With the extremum at 1 the fall ends at 1 + 0.5 = 1.5.
    const CurveCase cases[] = {
        {"zero", kSide, 0.0f, 0.0f},
        {"half the extremum", kSide, 0.1f, 0.625f},
        {"the extremum", kSide, 0.2f, 1.0f},
        {"between", kSide, 0.35f, 0.875f},
        {"the asymptote", kSide, 0.5f, 0.75f},
        {"beyond", kSide, 3.0f, 0.75f},
        {"negative", kSide, -0.1f, -0.625f},
        {"negative beyond", kSide, -3.0f, -0.75f},
        {"stiffness scales", {0.2f, 1.0f, 0.5f, 0.75f, 2.0f}, 0.2f, 2.0f},
        // Raised past the asymptote slip: the fall now spans half the extremum slip.
        {"raised, half way up", kDrift, 0.5f, 0.625f},
        {"raised, its extremum", kDrift, 1.0f, 1.0f},
        {"raised, falling", kDrift, 1.25f, 0.875f},
        {"raised, its asymptote", kDrift, 1.5f, 0.75f},
        {"raised, beyond", kDrift, 4.0f, 0.75f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.slip), c.expected, 1e-5f) << c.what;
}

TEST(WheelFrictionCurve, ContinuousForAnyExtremumSlip) {
    // Extremum slips run from 0.05 to 1.2, on both sides of the 0.5 asymptote slip. The widest
    // curve levels out at 1.8, inside the sweep to 4.
    for (float factor = 0.25f; factor <= 6.0f; factor += 0.25f) {
        WheelFrictionCurve c = kSide;
        c.extremumSlip *= factor;
        const float step = 1e-3f;
        float previous = c.Evaluate(0.0f);
        for (float v = step; v < 4.0f; v += step) {
            float f = c.Evaluate(v);
            ASSERT_TRUE(std::isfinite(f));
            // The steepest slope bounds every change: no jump anywhere.
            ASSERT_LE(std::abs(f - previous), c.MaxSlope() * step * 1.01f + 1e-6f)
                << "factor " << factor << " at slip " << v;
            if (v < c.extremumSlip) {
                ASSERT_GT(f, previous) << "rises to the extremum";
            }
            // Both samples must lie past the peak. The step that straddles it may go either way
            // and is held to the slope bound alone.
            if (v - step > c.extremumSlip) {
                ASSERT_LE(f, previous + 1e-6f) << "falls after it";
            }
            previous = f;
        }
        EXPECT_NEAR(c.Evaluate(c.extremumSlip), 1.0f, 1e-5f);
        EXPECT_GT(c.EffectiveAsymptoteSlip(), c.extremumSlip);
    }
}

TEST(WheelFrictionCurve, ChangesSmoothlyAsTheExtremumPassesTheAsymptote) {
    // A drift raises the extremum slip gradually: the curve must not jump when the rule for
    // the fall's width takes over.
    WheelFrictionCurve below = kSide, above = kSide;
    // At an extremum slip of 1/3, half of it added on top gives 1/3 + 1/6 = 0.5, the set asymptote
    // slip, so both rules agree there.
    below.extremumSlip = 1.0f / 3.0f - 1e-4f;
    above.extremumSlip = 1.0f / 3.0f + 1e-4f;
    for (float v = 0.0f; v < 1.0f; v += 0.01f)
        EXPECT_NEAR(below.Evaluate(v), above.Evaluate(v), 2e-3f) << "slip " << v;
}

TEST(WheelFrictionCurve, DegenerateExtremumStaysFinite) {
    // Both slips are zero, so a plain ratio of slip to extremum would be 0/0 at slip 0. Past them
    // the curve must give its asymptote value.
    WheelFrictionCurve c{0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
    for (float v : {0.0f, 1e-5f, 0.5f, -2.0f}) EXPECT_TRUE(std::isfinite(c.Evaluate(v)));
    EXPECT_NEAR(c.Evaluate(1.0f), 0.5f, 1e-6f);
}

}  // namespace
}  // namespace rh
