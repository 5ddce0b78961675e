/*
 * Checks the chase camera by running a test engine frame by frame and comparing the camera's pose
 * with values worked out beside it. A rig builds the engine, an optional car tagged as the player
 * and a camera carrying the follow component. The tests that expect motion first run past the
 * start delay of 0.2 s, since the camera holds still until then, and only then judge how it moves.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "tests/support/TestEngine.h"
#include "vehicle/CameraFollow.h"
#include "vehicle/RotationBlend.h"

namespace rh {
namespace {

// One physics step per frame, so each frame is exactly one follow step.
constexpr float kStep = 0.02f;

struct ChaseRig {
    ChaseRig(bool withCar = true) {
        engine = test::MakeEngine();
        if (withCar) {
            car = engine->CreateGameObject("Car");
            car->tag = "Player";
            car->transform().SetPosition({3.0f, 1.0f, 40.0f});
        }
        camera = engine->CreateGameObject("Main Camera");
        camera->transform().SetPosition({-10.0f, 12.0f, 0.0f});
        follow = camera->AddComponent<CameraFollow>();
        follow->offsetY = 4.0f;
        follow->offsetZ = 10.0f;
    }
    // Offsets are added in world axes, so turning the car leaves the goal where it is. With the
    // car at (3, 1, 40) it is (3, 5, 30). Needs a rig with a car, as the pointer is null
    // otherwise.
    Vector3 Goal() const { return car->transform().position() + Vector3(0.0f, 4.0f, -10.0f); }

    std::unique_ptr<Engine> engine;
    GameObject* car = nullptr;
    GameObject* camera = nullptr;
    CameraFollow* follow = nullptr;
};

TEST(ChaseCamera, WaitsAFifthOfASecondThenEasesFourPercentPerStep) {
    ChaseRig rig;
    const Vector3 start = rig.camera->transform().position();
    const double begin = rig.engine->time().time;
    // The cap of 30 frames, 0.6 s, ends the loop if the follow never starts.
    for (int i = 0; i < 30 && !rig.follow->isStarted; ++i) {
        test::RunFrames(*rig.engine, 1, kStep);
        EXPECT_EQ(rig.camera->transform().position(), start);
    }
    ASSERT_TRUE(rig.follow->isStarted);
    // Started in the first frame, due 0.2 s later: never before, at most a frame after.
    EXPECT_GE(rig.engine->time().time - begin, 0.2);
    EXPECT_LE(rig.engine->time().time - begin, 0.2 + 2 * kStep + 1e-4);
    EXPECT_EQ(rig.follow->absoluteInitCameraPosition, Vector3(0.0f, 4.0f, -10.0f));

    for (int i = 0; i < 5; ++i) {
        Transform& cam = rig.camera->transform();
        const Vector3 before = cam.position();
        const Quaternion turnBefore = cam.rotation();
        // Taken before the frame runs: the expected turn aims from the camera's old position, not
        // the one it eases to.
        const Quaternion look = LookRotation(rig.car->transform().position() - before);
        test::RunFrames(*rig.engine, 1, kStep);
        Vector3 expected = before + (rig.Goal() - before) * 0.04f;
        EXPECT_NEAR(glm::distance(cam.position(), expected), 0.0f, 1e-4f);
        EXPECT_LT(AngleDegrees(cam.rotation(), BlendRotation(turnBefore, look, 0.1f)), 0.01f);
    }
}

TEST(ChaseCamera, StaysOnTheMinusZSideWhenTheCarTurnsAround) {
    ChaseRig rig;
    // 12 x 0.02 = 0.24 s, just past the 0.2 s wait.
    test::RunFrames(*rig.engine, 12, kStep);
    ASSERT_TRUE(rig.follow->isStarted);
    rig.car->transform().SetRotation(EulerDegrees(0.0f, 180.0f, 0.0f));
    // Each step keeps 96% of the gap, so 500 steps leave about a billionth of it.
    test::RunFrames(*rig.engine, 500, kStep);
    EXPECT_NEAR(glm::distance(rig.camera->transform().position(), rig.Goal()), 0.0f, 1e-3f);
    EXPECT_LT(rig.camera->transform().position().z, rig.car->transform().position().z);
    // It looks at the car.
    Vector3 toCar =
        glm::normalize(rig.car->transform().position() - rig.camera->transform().position());
    EXPECT_GT(glm::dot(rig.camera->transform().forward(), toCar), 0.999f);
}

TEST(ChaseCamera, AFollowRateOfAWholeStepLandsOnTheGoal) {
    ChaseRig rig;
    rig.follow->followSpeed = 60.0f;  // 60 x 0.02 = 1.2, clamped to 1
    test::RunFrames(*rig.engine, 12, kStep);
    ASSERT_TRUE(rig.follow->isStarted);
    rig.car->transform().SetPosition({-7.0f, 2.0f, 90.0f});
    test::RunFrames(*rig.engine, 1, kStep);
    // Unclamped, a factor of 1.2 would carry the camera a fifth of the gap beyond the goal.
    EXPECT_EQ(rig.camera->transform().position(), rig.Goal());
}

TEST(ChaseCamera, WithoutACarItNeverMoves) {
    ChaseRig rig(false);
    const Vector3 start = rig.camera->transform().position();
    test::RunFrames(*rig.engine, 60, kStep);
    EXPECT_FALSE(rig.follow->isStarted);
    EXPECT_EQ(rig.camera->transform().position(), start);
}

}  // namespace
}  // namespace rh
