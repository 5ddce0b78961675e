/*
 * Drives a four-wheeled test car through a fixed-step physics scene and checks resting load,
 * drive, braking, steering, drift and repeatability. The fixture builds a scene with a floor,
 * drops the car on it and lets it settle for two seconds, so its tests start from rest on the
 * springs. A test then sets motor, brake or steer on the car, advances the scene and reads the
 * body and wheels back. The drift and determinism tests build their own scenes instead, because
 * they compare separate runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/physics/CarRig.h"

namespace rh {
namespace {

using test::CarRig;
using test::PhysicsScene;

constexpr float kStep = 0.02f;
// Rounds rather than truncates, so a quotient that lands just under a whole number does not lose a
// step: 2 s gives 100 steps.
int Steps(float seconds) {
    return int(std::lround(seconds / kStep));
}

// A car dropped on a wide floor and left to settle.
class WheelCar : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void Fresh() {
        // The car is built on the scene, so it is let go before the scene it refers to is
        // replaced. Tests that loop over two directions call this again to start from the same
        // settled state.
        car.reset();
        scene = std::make_unique<PhysicsScene>();
        scene->Floor(3000.0f);
        car = std::make_unique<CarRig>(*scene, Vector3(0, 1.0f, 0));
        scene->Steps(Steps(2.0f));
    }
    // Full motor until the car reaches `speed`, then coast with no torque.
    void DriveTo(float speed) {
        car->Motor(600.0f);
        // Gives up after 500 steps, so a car that cannot reach the speed leaves the loop slower
        // than asked instead of hanging the test.
        for (int i = 0; i < Steps(10.0f) && car->LocalVelocity().z < speed; ++i) scene->Steps(1);
        car->Motor(0.0f);
    }
    float Yaw() const {
        Vector3 f = car->body->transform().forward();
        // Heading in degrees: 0 when facing +z, positive towards +x, so forward (1, 0, 0) gives
        // 90. It wraps at 180 either way.
        return std::atan2(f.x, f.z) * kRad2Deg;
    }

    // Declared before the car so that the car is destroyed first.
    std::unique_ptr<PhysicsScene> scene;
    std::unique_ptr<CarRig> car;
};

TEST_F(WheelCar, SettlesOnItsSpringsAndStaysStill) {
    const Vector3 start = car->body->position();
    float fastest = 0.0f, fastestTurn = 0.0f, fastestSpin = 0.0f;
    for (int i = 0; i < Steps(3.0f); ++i) {
        scene->Steps(1);
        fastest = std::max(fastest, glm::length(car->body->velocity()));
        fastestTurn = std::max(fastestTurn, glm::length(car->body->angularVelocity()));
        for (auto* w : car->wheels) fastestSpin = std::max(fastestSpin, std::abs(w->rpm()));
    }
    EXPECT_LT(fastest, 1e-3f);
    EXPECT_LT(fastestTurn, 1e-3f);
    EXPECT_LT(fastestSpin, 0.01f);
    EXPECT_LT(glm::length(car->body->position() - start), 1e-3f);
    // The springs carry the weight: a quarter each, at the compression the spring rate gives.
    float total = 0.0f;
    for (auto* w : car->wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        // 1200 x 9.81 / 4 is 2943 N per wheel. The load may be spread a little unevenly, but the
        // total below is held to 30 N, much tighter than four single tolerances of 150 N.
        EXPECT_NEAR(hit.force, 1200.0f * 9.81f / 4.0f, 150.0f);
        total += hit.force;
        Vector3 pos;
        Quaternion rot;
        w->GetWorldPose(pos, rot);
        EXPECT_NEAR(pos.y, 0.4f, 0.01f) << "the wheel sits on the floor";
    }
    EXPECT_NEAR(total, 1200.0f * 9.81f, 30.0f);
}

TEST_F(WheelCar, MotorTorqueDrivesBothWaysWithTheRpmSignFollowing) {
    for (float torque : {600.0f, -600.0f}) {
        SCOPED_TRACE(torque);
        Fresh();
        car->Motor(torque);
        scene->Steps(Steps(2.0f));
        const float v = car->LocalVelocity().z;
        // The product is positive when both have the same sign, so one check serves forward and
        // reverse.
        EXPECT_GT(v * torque, 0.0f);
        // Two seconds at 5 m/s^2 would give 10 m/s; the bound leaves room for some loss.
        EXPECT_GT(std::abs(v), 8.0f);  // 4 x 600 / 0.4 N on 1,200 kg: 5 m/s^2 while it grips
        for (auto* w : car->wheels) {
            EXPECT_GT(w->rpm() * torque, 0.0f);
            // Firm grip: the wheel's surface runs with the road, so the read-out is the speed.
            EXPECT_NEAR(w->angularVelocity() * w->radius(), v, 0.5f);
        }
        EXPECT_LT(std::abs(car->body->position().x), 0.05f) << "drives straight";
        EXPECT_LT(std::abs(Yaw()), 0.5f);
    }
}

TEST_F(WheelCar, CutMotorHoldsACleanTopSpeed) {
    // What the car controller does: torque while the wheel speed is below the limit.
    const float limit = 20.0f;
    float lowest = 1e9f, highest = 0.0f;
    for (int i = 0; i < Steps(12.0f); ++i) {
        // Uses the wheel speed left by the previous step to choose the torque for the next one, so
        // the motor switches on and off around the limit.
        float wheelSpeed = car->wheels[0]->angularVelocity() * car->wheels[0]->radius();
        car->Motor(wheelSpeed < limit ? 600.0f : 0.0f);
        scene->Steps(1);
        // Reaching 20 m/s at about 5 m/s^2 takes some 4 s, so sampling from 8 s on leaves the
        // run-up out and measures the last 4 s of holding speed.
        if (i >= Steps(8.0f)) {
            lowest = std::min(lowest, car->LocalVelocity().z);
            highest = std::max(highest, car->LocalVelocity().z);
        }
    }
    EXPECT_GT(lowest, limit - 0.5f);
    EXPECT_LT(highest, limit + 0.5f);
}

TEST_F(WheelCar, BrakeStopsTheCarAndNeverTurnsTheWheelsBackwards) {
    DriveTo(12.0f);
    car->Brake(1200.0f);
    int steps = 0;
    // The 6 s cap ends the loop if the car does not stop; the check after it then fails, since it
    // wants fewer than 200 steps.
    while (car->Speed() > 0.05f && steps < Steps(6.0f)) {
        scene->Steps(1);
        ++steps;
        for (auto* w : car->wheels) ASSERT_GE(w->rpm(), 0.0f);
    }
    EXPECT_LT(steps, Steps(4.0f));
    const Vector3 stopped = car->body->position();
    // The brake is still applied here, so this second checks that it holds the car without creep.
    scene->Steps(Steps(1.0f));
    EXPECT_LT(glm::length(car->body->position() - stopped), 0.01f);
    for (auto* w : car->wheels) EXPECT_EQ(w->rpm(), 0.0f);
}

TEST_F(WheelCar, SteerAngleTurnsTowardsTheSteeredSide) {
    for (float steer : {20.0f, -20.0f}) {
        SCOPED_TRACE(steer);
        Fresh();
        DriveTo(10.0f);
        car->Steer(steer);
        float slide = 0.0f;
        for (int i = 0; i < Steps(2.0f); ++i) {
            scene->Steps(1);
            slide = std::max(slide, std::abs(car->LocalVelocity().x));
        }
        EXPECT_LT(slide, 1.0f) << "firm grip";
        // The sign check needs a turn of less than half a circle, because the heading wraps at 180
        // degrees.
        EXPECT_GT(Yaw() * steer, 0.0f);
        EXPECT_GT(std::abs(Yaw()), 25.0f);
        EXPECT_GT(car->body->position().x * steer, 0.0f);
        Vector3 pos;
        Quaternion rot;
        car->wheels[0]->GetWorldPose(pos, rot);
        Vector3 wheelForward = rot * Vector3(1, 0, 0);  // the axle turns with the steer
        // With the wheels straight the axle is square to the body and the dot product is 0. At 20
        // degrees of steer it is sin 20, about 0.34, and the absolute values let one check cover
        // both sides.
        EXPECT_NEAR(std::abs(glm::dot(wheelForward, car->body->transform().forward())),
                    std::sin(std::abs(steer) * kDeg2Rad), 0.02f);
    }
}

// Mean sideways speed through the same turn, with the sideways extremum slip scaled.
float SidewaysSlideInTurn(float extremumFactor) {
    PhysicsScene scene;
    scene.Floor(3000.0f);
    CarRig car(scene, {0, 1.0f, 0});
    scene.Steps(Steps(1.0f));
    car.ScaleSidewaysExtremum(extremumFactor);
    car.Motor(600.0f);
    while (car.LocalVelocity().z < 15.0f) scene.Steps(1);
    car.Motor(150.0f);
    car.Steer(25.0f);
    // Sums absolute speeds, so sliding left and sliding right cannot cancel out in the mean.
    float sum = 0.0f;
    const int n = Steps(1.5f);
    for (int i = 0; i < n; ++i) {
        scene.Steps(1);
        sum += std::abs(car.LocalVelocity().x);
    }
    return sum / float(n);
}

TEST(WheelDrift, RaisingTheSidewaysExtremumFiveTimesSlidesVisiblyMore) {
    const float grip = SidewaysSlideInTurn(1.0f);
    const float drift = SidewaysSlideInTurn(5.0f);
    EXPECT_GT(drift, 2.0f * grip) << "grip " << grip << ", drift " << drift;
    // The ratio alone could be met by two tiny slides; this asks for a mean of more than 1 m/s as
    // well.
    EXPECT_GT(drift, 1.0f);
}

// Compared as raw bytes, so keep it to plain floats: padding between members could differ between
// two equal states.
struct CarState {
    Vector3 position, velocity, angularVelocity;
    Quaternion rotation;
    float rpm[4];
};

CarState ScriptedRun() {
    PhysicsScene scene;
    scene.Floor(3000.0f);
    scene.DynamicBox("Crate", {3, 0.5f, 20}, {1, 1, 1}, 50.0f);
    CarRig car(scene, {0, 1.0f, 0});
    // Of the 300 steps, the motor runs for the first 150, the steering weaves after step 75 and
    // the brake comes on after step 250, so the phases overlap. Inputs depend on the step index
    // alone, which keeps two runs comparable.
    for (int i = 0; i < Steps(6.0f); ++i) {
        car.Motor(i < Steps(3.0f) ? 500.0f : 0.0f);
        car.Steer(i > Steps(1.5f) ? 10.0f * std::sin(float(i) * 0.05f) : 0.0f);
        car.Brake(i > Steps(5.0f) ? 800.0f : 0.0f);
        scene.Steps(1);
    }
    CarState s{car.body->position(),
               car.body->velocity(),
               car.body->angularVelocity(),
               car.body->rotation(),
               {}};
    for (int k = 0; k < 4; ++k) s.rpm[k] = car.wheels[k]->rpm();
    return s;
}

TEST(WheelDeterminism, TwoRunsEndInTheSameStateBitForBit) {
    CarState a = ScriptedRun();
    CarState b = ScriptedRun();
    // Two cars that stayed put would also compare equal, so the distance is checked first.
    EXPECT_GT(glm::length(a.position), 5.0f) << "the script moved the car";
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(CarState)), 0);
}

}  // namespace
}  // namespace rh
