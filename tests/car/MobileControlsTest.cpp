#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/OnScreenButton.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// The level's on-screen pedals and steering drive the car through the input actions, like the
// keyboard and the gamepad do.
TEST(MobileControls, OnScreenThrottleAndSteeringDriveTheCar) {
    Settings s;
    s.Set("seed", "3");
    auto engine = test::MakeEngine(s);
    ASSERT_TRUE(engine->LoadSceneNow(1));
    test::RunFrames(*engine, 90);  // the car drops onto the road and settles
    GameObject* car = engine->FindWithTag("Player");
    ASSERT_NE(car, nullptr);
    auto* body = car->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);

    auto button = [&](const char* path) {
        GameObject* go = engine->Find(path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<OnScreenButton>() : nullptr;
    };
    OnScreenButton* throttle = button("Canvas/Mobile UI/Throttle Btn");
    OnScreenButton* right = button("Canvas/Mobile UI/Right Btn");
    ASSERT_TRUE(throttle && right);
    EXPECT_FALSE(throttle->isHeld());  // nothing pressed itself at start
    EXPECT_LT(glm::length(body->velocity()), 0.5f);

    throttle->OnPointerDown(1);
    test::RunFrames(*engine, 90);
    float forward = glm::dot(body->velocity(), car->transform().forward());
    EXPECT_GT(forward, 5.0f);
    float xBefore = car->transform().position().x;
    right->OnPointerDown(2);
    test::RunFrames(*engine, 30);
    EXPECT_GT(car->transform().position().x, xBefore);  // steered to +X
    right->OnPointerUp(2, true);
    throttle->OnPointerUp(1, true);
    EXPECT_FALSE(throttle->isHeld());
}

}  // namespace
}  // namespace rh
