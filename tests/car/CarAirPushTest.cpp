// The push forward or back while airborne.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/input/ScriptedInput.h"
#include "platform/physics/Rigidbody.h"
#include "tests/car/CarScene.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

using test::CarScene;

// Speed along the car's heading gained from holding `control` at `value` for half a second
// high above the floor, at a frame time of `dt`. The pushes still waiting for a physics step
// when the key is let go are counted too.
float PushFor(float dt, const char* control = "<Keyboard>/w", float value = 1.0f) {
    CarScene s;
    s.Settle();
    s.controller().SetEnabled(false);  // only the helper acts on the keys
    s.car().transform().SetPosition({0, 80, 0});
    s.body().SetVelocity(Vector3(0.0f));
    s.Run(1, dt);
    EXPECT_FALSE(s.helper().isGround);
    const float before = s.ForwardSpeed();
    s.input().SetValue(control, value);
    s.RunSeconds(0.5f, dt);
    s.input().SetValue(control, 0.0f);
    s.RunSeconds(0.1f, dt);
    return s.ForwardSpeed() - before;
}

TEST(CarAirPush, GainsTheSameSpeedPerSecondAtAnyFrameRate) {
    const float at60 = PushFor(1.0f / 60.0f);
    CarScene s;
    // As it always was at 60 frames a second: one push a frame, each acting over a 0.02 s step.
    const float tuned = s.helper().turboForce / s.body().mass() * 0.02f * 30.0f;
    EXPECT_NEAR(at60, tuned, 0.05f * tuned);
    for (float fps : {30.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        EXPECT_NEAR(PushFor(1.0f / fps), at60, 0.05f * at60);
    }
    EXPECT_NEAR(PushFor(1.0f / 60.0f, "<Keyboard>/s"), -at60, 0.05f * at60) << "the push back";
}

// Only a fully pressed trigger pushes; a partial one is no push at all.
TEST(CarAirPush, APartlyPressedTriggerGivesNoPush) {
    struct Case {
        const char* control;
        float value;
        bool pushes;
    } cases[] = {{"<Gamepad>/rightTrigger", 0.5f, false},
                 {"<Gamepad>/rightTrigger", 0.99f, false},
                 {"<Gamepad>/leftTrigger", 0.7f, false},
                 {"<Gamepad>/rightTrigger", 1.0f, true},
                 {"<Gamepad>/leftTrigger", 1.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.control) + " at " + std::to_string(k.value));
        const float gained = std::abs(PushFor(1.0f / 60.0f, k.control, k.value));
        if (k.pushes)
            EXPECT_GT(gained, 2.0f);
        else
            EXPECT_LT(gained, 0.05f);
    }
}

}  // namespace
}  // namespace rh
