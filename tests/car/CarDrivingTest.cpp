#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/GameManager.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "tests/car/CarScene.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

using test::CarScene;
constexpr float kDt = CarScene::kFrame;

void ExpectTorques(CarScene& s, float motor, float brake) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s.wheel(i).motorTorque(), motor);
        EXPECT_FLOAT_EQ(s.wheel(i).brakeTorque(), brake);
    }
}

TEST(CarDriving, SpeedLimitRoundsHalvesToEven) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    struct Case {
        int maxSpeed;
        float carSpeed;
        bool drives;
    } cases[] = {{90, 89.4f, true}, {90, 89.6f, false}, {89, 88.5f, true}, {90, 89.5f, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.carSpeed);
        for (int i = 0; i < 4; ++i) s.wheel(i).SetMotorTorque(-1.0f);
        c.maxSpeed = k.maxSpeed;
        c.carSpeed = k.carSpeed;
        c.GoForward();
        float full = static_cast<float>(c.accelerationMultiplier) * 50.0f * c.throttleAxisValue();
        ASSERT_GT(full, 0.0f);
        ExpectTorques(s, k.drives ? full : 0.0f, 0.0f);
    }
}

TEST(CarDriving, ForwardWhileRollingBackBrakesUntilAlmostStopped) {
    CarScene s;
    s.Settle();
    s.input().Press("<Keyboard>/s");
    s.RunSeconds(0.8f);  // below the reverse limit, still pulling
    ASSERT_LT(s.ForwardSpeed(), -2.0f);
    const float reverseTorque = s.wheel(0).motorTorque();
    ASSERT_LT(reverseTorque, 0.0f);

    s.input().Release("<Keyboard>/s");
    s.input().Press("<Keyboard>/w");
    s.Run(1);
    ExpectTorques(s, reverseTorque, static_cast<float>(s.controller().brakeForce));

    // The brakes hold, over the kept torque, while the car rolls back faster than 1; slower,
    // the brakes come off and the throttle axis (still rising from reverse) sets the torque,
    // until it drives forward.
    MyCarController& c = s.controller();
    float kept = reverseTorque;
    int frames = 0;
    while (s.wheel(0).motorTorque() <= 0.0f && frames++ < 600) {
        s.Run(1);
        if (s.ForwardSpeed() < -1.0f) {
            ExpectTorques(s, kept, static_cast<float>(c.brakeForce));
        } else {
            ExpectTorques(
                s, static_cast<float>(c.accelerationMultiplier) * 50.0f * c.throttleAxisValue(),
                0.0f);
        }
        kept = s.wheel(0).motorTorque();
    }
    ASSERT_GT(s.wheel(0).motorTorque(), 0.0f);
    EXPECT_GE(s.ForwardSpeed(), -1.0f - 0.2f);  // one step of braking past the threshold at most
    ExpectTorques(s, s.wheel(0).motorTorque(), 0.0f);
}

TEST(CarDriving, ThrottleAndSteeringRampUpAtTheirRates) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.input().Press("<Keyboard>/w");
    s.input().Press("<Keyboard>/d");
    s.Run(1);
    EXPECT_FLOAT_EQ(c.throttleAxisValue(), 3.0f * kDt);
    const float axis = 10.0f * c.steeringSpeed * kDt;
    EXPECT_FLOAT_EQ(c.steeringAxisValue(), axis);
    // Half of the gap to the target angle per call with the default steering speed.
    EXPECT_FLOAT_EQ(s.wheel(0).steerAngle(), axis * c.maxSteeringAngle * 0.5f);
    EXPECT_FLOAT_EQ(s.wheel(2).steerAngle(), 0.0f);  // only the front wheels steer

    s.Run(9);  // 10 frames: 1/6 s
    EXPECT_LT(c.throttleAxisValue(), 1.0f);
    EXPECT_LT(c.steeringAxisValue(), 1.0f);
    s.Run(3);  // 0.217 s: the steering is full
    EXPECT_FLOAT_EQ(c.steeringAxisValue(), 1.0f);
    EXPECT_LT(c.throttleAxisValue(), 1.0f);
    s.Run(8);  // 0.35 s: so is the throttle
    EXPECT_FLOAT_EQ(c.throttleAxisValue(), 1.0f);

    // Let go of the steering: it comes back at the same rate and snaps to 0 near straight.
    s.input().Release("<Keyboard>/d");
    float last = c.steeringAxisValue();
    for (int i = 0; i < 40 && c.steeringAxisValue() != 0.0f; ++i) {
        s.Run(1);
        if (c.steeringAxisValue() != 0.0f) {
            EXPECT_NEAR(last - c.steeringAxisValue(), axis, 1e-5f);
        }
        last = c.steeringAxisValue();
    }
    EXPECT_EQ(c.steeringAxisValue(), 0.0f);
    EXPECT_LT(std::fabs(s.wheel(0).steerAngle()), 1.0f);
}

TEST(CarDriving, StickStraightUpNeitherTurnsNorRecentres) {
    CarScene s;
    s.Settle();
    s.input().Press("<Keyboard>/a");
    s.Run(3);
    const float axis = s.controller().steeringAxisValue();
    ASSERT_LT(axis, 0.0f);
    s.input().Release("<Keyboard>/a");
    s.input().SetVector("<Gamepad>/leftStick", {0.0f, 1.0f});
    s.Run(10);
    EXPECT_EQ(s.controller().steeringAxisValue(), axis);
}

TEST(CarDriving, AHalfPressedTriggerNeitherDrivesNorCoasts) {
    CarScene s;
    s.Settle();
    s.input().Press("<Keyboard>/w");
    s.Run(10);
    const float torque = s.wheel(0).motorTorque();
    const float throttle = s.controller().throttleAxisValue();
    ASSERT_GT(torque, 0.0f);
    s.input().Release("<Keyboard>/w");
    s.input().SetValue("<Gamepad>/rightTrigger", 0.5f);
    s.Run(20);
    EXPECT_EQ(s.wheel(0).motorTorque(), torque);
    EXPECT_EQ(s.controller().throttleAxisValue(), throttle);
    EXPECT_FALSE(s.controller().decelerating());
}

TEST(CarDriving, ACoastingCarSlowsEveryTenthOfASecondAndStopsBelowAQuarter) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(2.0f);
    ASSERT_GT(s.ForwardSpeed(), 8.0f);

    // One run damps the whole velocity by 1 / (1 + 0.025 x decelerationMultiplier).
    const Vector3 v = s.body().velocity();
    c.DecelerateCar();
    const float factor = 1.0f / (1.0f + 0.025f * static_cast<float>(c.decelerationMultiplier));
    EXPECT_NEAR(glm::distance(s.body().velocity(), v * factor), 0.0f, 1e-4f);

    s.input().Release("<Keyboard>/w");
    int damped = 0;
    float speed = glm::length(s.body().velocity());
    bool throttleGone = false;
    for (int i = 0; i < 60; ++i) {  // one second of frames
        s.Run(1);
        float now = glm::length(s.body().velocity());
        if (now < speed * 0.97f) ++damped;
        speed = now;
        throttleGone |= c.throttleAxisValue() == 0.0f;
    }
    EXPECT_GE(damped, 9);
    EXPECT_LE(damped, 11);
    EXPECT_TRUE(throttleGone);

    int frames = 0;
    while (c.IsInvoking(&MyCarController::DecelerateCar) && frames++ < 1200) s.Run(1);
    EXPECT_EQ(s.body().velocity(), Vector3(0.0f));  // set to exactly zero, then the runs end
    EXPECT_TRUE(c.decelerating());
    s.Run(30);
    EXPECT_FALSE(c.IsInvoking(&MyCarController::DecelerateCar));
}

// Both pedals held: the brake wins. From rest nothing drives the car; rolling, the brakes go
// on with the motor off and the car comes to a stop and stays there (forward then reverse in
// one frame used to leave it creeping on at about 1 m/s).
TEST(CarDriving, BothPedalsHeldBrakeTheCarToAStop) {
    CarScene s;
    s.Settle();
    const float brake = static_cast<float>(s.controller().brakeForce);
    s.input().Press("<Keyboard>/w");
    s.input().Press("<Keyboard>/s");
    s.Run(1);
    ExpectTorques(s, 0.0f, brake);
    s.RunSeconds(2.0f);
    EXPECT_LT(std::fabs(s.ForwardSpeed()), 0.05f) << "held from rest, it stays put";

    s.input().Release("<Keyboard>/s");
    s.RunSeconds(2.0f);
    ASSERT_GT(s.ForwardSpeed(), 8.0f);
    s.input().Press("<Keyboard>/s");
    s.Run(1);
    ExpectTorques(s, 0.0f, brake);
    s.RunSeconds(4.0f);
    EXPECT_LT(std::fabs(s.ForwardSpeed()), 0.05f) << "both pedals held stop the car";
    const Vector3 at = s.car().transform().position();
    s.RunSeconds(2.0f);
    EXPECT_LT(glm::distance(s.car().transform().position(), at), 0.05f) << "and it does not creep";
}

// While a waypoint path flies the car, no key reaches the wheels, the steering, the drift or
// the helper's air moves.
TEST(CarDriving, AWaypointPathFreezesEveryInput) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.input().Press("<Keyboard>/w");
    s.Run(20);
    s.input().ReleaseAll();
    s.helper().waypointDel.Invoke(true);
    ASSERT_TRUE(c.waypointMode());
    const float motor = s.wheel(0).motorTorque(), steer = s.wheel(0).steerAngle();
    const float throttle = c.throttleAxisValue(), slip = s.wheel(0).sidewaysFriction().extremumSlip;
    const Quaternion heading = s.car().transform().rotation();
    s.body().SetVelocity(Vector3(0.0f));
    for (const char* key : {"<Keyboard>/s", "<Keyboard>/d", "<Keyboard>/leftShift",
                            "<Keyboard>/space", "<Keyboard>/w"})
        s.input().Press(key);
    s.Run(30);
    EXPECT_EQ(s.wheel(0).motorTorque(), motor);
    EXPECT_EQ(s.wheel(0).steerAngle(), steer);
    EXPECT_EQ(c.throttleAxisValue(), throttle);
    EXPECT_EQ(s.wheel(0).sidewaysFriction().extremumSlip, slip);
    EXPECT_FALSE(c.isTractionLocked());
    EXPECT_LT(s.body().velocity().y, 3.0f) << "no jump";
    EXPECT_LT(AngleDegrees(s.car().transform().rotation(), heading), 0.5f);

    s.helper().waypointDel.Invoke(false);
    s.Run(2);
    EXPECT_TRUE(c.isTractionLocked()) << "the held handbrake acts again";
}

TEST(CarDriving, AfterTheEndNoInputActsAndTheSpeedIsKept) {
    CarScene s;
    s.Settle();
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(1.0f);
    s.session().WinEvnet.Invoke();
    const float speed = s.controller().carSpeed;
    const float steer = s.wheel(0).steerAngle();
    s.input().Press("<Keyboard>/d");
    s.RunSeconds(0.5f);
    EXPECT_EQ(s.controller().carSpeed, speed);
    EXPECT_EQ(s.wheel(0).steerAngle(), steer);
    EXPECT_TRUE(s.controller().finished());
}

}  // namespace
}  // namespace rh
