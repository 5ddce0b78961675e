/*
 * Checks the car controller's handbrake drift, skid marks, tyre sounds, speed read-out and touch
 * buttons. Some tests press scripted keys or buttons and advance the scene frame by frame; others
 * set speed and grip by hand and call one controller method directly, with no frame in between
 * that could overwrite the values. The drift tests compare the slip each wheel carries with the
 * slip the controller saved for it. Fields that must be set before the controller starts go
 * through SpawnCar, which runs a callback on a second car ahead of its first frame.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/MethodBinder.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/TouchHoldButton.h"
#include "tests/car/CarScene.h"
#include "vehicle/MyCarController.h"
#include "vehicle/PSControl.h"

namespace rh {
namespace {

using test::CarScene;
constexpr float kDt = CarScene::kFrame;

float Slip(CarScene& s, int wheel) {
    return s.wheel(wheel).sidewaysFriction().extremumSlip;
}

TEST(CarDrift, HandbrakeBuildsUpFromAFifthAndHoldsJustUnderFiveTimes) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    ASSERT_EQ(c.handbrakeDriftMultiplier, 5);
    s.input().Press("<Keyboard>/leftShift");
    s.Run(1);
    // With the multiplier at 5 the first frame puts the axis at 1/5, so axis x multiplier = 0.2 x
    // 5 = 1 and the slips still equal the saved ones: grip fades from there without a jump.
    EXPECT_FLOAT_EQ(c.driftingAxisValue(), 0.2f);
    EXPECT_TRUE(c.isTractionLocked());
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Slip(s, i), c.savedSlip(i));

    s.RunSeconds(1.0f);
    EXPECT_EQ(c.driftingAxisValue(), 1.0f);
    float held[4];
    for (int i = 0; i < 4; ++i) {
        held[i] = Slip(s, i);
        // The held slip stays strictly under five times the saved one. A last change one frame
        // short of a full axis gives 5 x (1 - 1/60), about 4.92, which fits both bounds.
        EXPECT_LT(held[i], 5.0f * c.savedSlip(i));
        EXPECT_GT(held[i], 4.8f * c.savedSlip(i));
        EXPECT_EQ(c.workingFriction(i), s.wheel(i).sidewaysFriction());
    }
    s.RunSeconds(0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Slip(s, i), held[i]);
}

TEST(CarDrift, ReleasedDriftUnwindsOneStepAFrameToTheExactSavedSlips) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.input().Press("<Keyboard>/leftShift");
    s.RunSeconds(1.2f);
    // Cleared before the key is let go, so the count of "released" at the end covers this release
    // alone.
    s.engine().log().Clear();
    s.input().Release("<Keyboard>/leftShift");
    s.Run(1);
    EXPECT_FALSE(c.isTractionLocked());
    float axis = c.driftingAxisValue();
    EXPECT_NEAR(axis, 1.0f - kDt / 1.5f, 1e-5f);
    int frames = 0;
    // About 0.8 x 1.5 x 60 = 72 frames are expected; the cap of 200 makes a recovery that never
    // ends fail instead of hang.
    while (Slip(s, 0) != c.savedSlip(0) && frames++ < 200) {
        EXPECT_GT(Slip(s, 0), c.savedSlip(0) * 0.99f);
        s.Run(1);
        // The last run drops the axis from about a fifth straight to 0, which is more than one
        // step, so the step is checked only while the axis is above 0.
        if (c.driftingAxisValue() > 0.0f) {
            EXPECT_NEAR(axis - c.driftingAxisValue(), kDt / 1.5f, 1e-5f);
        }
        axis = c.driftingAxisValue();
    }
    // 0.8 of the axis at 1/1.5 per second, then one run that restores the saved slips.
    EXPECT_NEAR(frames, 0.8f * 1.5f / kDt, 2.0f);
    EXPECT_EQ(c.driftingAxisValue(), 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Slip(s, i), c.savedSlip(i));
        EXPECT_EQ(c.workingFriction(i), s.wheel(i).sidewaysFriction());
    }
    s.Run(10);
    EXPECT_EQ(s.engine().log().Count("released"), 1);
    EXPECT_FALSE(c.IsInvoking(&MyCarController::RecoverTraction));
}

TEST(CarDrift, HandbrakeDuringRecoveryCancelsItAndBuildsOnFromTheCurrentAxis) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.input().Press("<Keyboard>/leftShift");
    s.RunSeconds(1.2f);
    s.input().Release("<Keyboard>/leftShift");
    // Half a second of recovery takes about 0.5 / 1.5 = 0.33 off a full axis and leaves it near
    // 0.67, well inside both bounds.
    s.Run(30);
    const float axis = c.driftingAxisValue();
    ASSERT_GT(axis, 0.3f);
    ASSERT_LT(axis, 1.0f);
    s.input().Press("<Keyboard>/leftShift");
    s.Run(1);
    EXPECT_FALSE(c.IsInvoking(&MyCarController::RecoverTraction));
    // The build-up adds one frame to the axis it finds and does not start over at the fifth of a
    // fresh drift.
    EXPECT_NEAR(c.driftingAxisValue(), axis + kDt, 1e-5f);
    EXPECT_TRUE(c.isTractionLocked());
}

TEST(CarEffects, SkidMarksNeedMoreThanTwelveWhileLockedOrSliding) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    ASSERT_TRUE(c.useEffects);
    // The limit is strict and ignores the sign: 12.0 leaves no marks, -13.0 does, and 30.0 without
    // the lock leaves none.
    struct Case {
        bool locked;
        float speed;
        bool marks;
    } cases[] = {
        {true, 12.0f, false}, {true, 12.5f, true}, {true, -13.0f, true}, {false, 30.0f, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        CarScene::SetGrip(c, c.isDrifting(), k.locked);
        c.carSpeed = k.speed;
        c.DriftCarPS();
        EXPECT_EQ(c.RLWTireSkid->emitting, k.marks);
        EXPECT_EQ(c.RRWTireSkid->emitting, k.marks);
        EXPECT_FALSE(c.RLWParticleSystem->isPlaying());  // not sliding sideways
    }

    // Sliding sideways faster than 5 leaves marks and smoke without the handbrake.
    CarScene::SetGrip(c, c.isDrifting(), false);
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(1.5f);
    ASSERT_GT(std::fabs(c.carSpeed), 12.0f);
    Transform& t = s.car().transform();
    s.body().SetVelocity(t.forward() * s.ForwardSpeed() + t.right() * 8.0f);
    s.Run(1);
    EXPECT_FALSE(c.isTractionLocked());
    EXPECT_TRUE(c.isDrifting());
    EXPECT_TRUE(c.RLWTireSkid->emitting);
    EXPECT_TRUE(c.RRWParticleSystem->isPlaying());
    // Asked to play again every frame of the slide, the smoke keeps coming (also at a rate of
    // less than a particle a frame).
    c.RRWParticleSystem->emissionRate = 20.0f;
    // Twelve frames are 0.2 s, so 20 particles a second give about 4. If each repeated Play reset
    // the emission, a third of a particle a frame would never add up to one.
    s.Run(12);
    EXPECT_GT(c.RRWParticleSystem->particleCount(), 2);
}

// The tyre screech every 0.1 s: on while sliding, or while the handbrake is on above 12 in
// either direction; off when neither holds; exactly 12 with the handbrake keeps what it was.
TEST(CarEffects, TheScreechFollowsTheSlideAndTheHandbrakeAboveTwelve) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    ASSERT_TRUE(c.useSounds);
    AudioSource& screech = *c.tireScreechSound;
    struct Case {
        bool drifting, locked;
        float speed;
        bool playingBefore, playingAfter;
    } cases[] = {
        {true, false, 0.0f, false, true},   {false, true, 12.5f, false, true},
        {false, true, -13.0f, false, true}, {false, true, 12.0f, true, true},
        {false, true, 12.0f, false, false}, {false, true, 11.0f, true, false},
        {false, false, 30.0f, true, false}, {true, true, 30.0f, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "drifting " << k.drifting << " locked " << k.locked
                                        << " speed " << k.speed << " was " << k.playingBefore);
        if (k.playingBefore)
            screech.Play();
        else
            screech.Stop();
        // Confirms the starting state, so a row that expects no change cannot pass by accident.
        ASSERT_EQ(screech.isPlaying(), k.playingBefore);
        CarScene::SetGrip(c, k.drifting, k.locked);
        c.carSpeed = k.speed;
        c.CarSounds();
        EXPECT_EQ(screech.isPlaying(), k.playingAfter);
    }
}

TEST(CarEffects, TheDustEffectPlaysWhenTheSceneCallsIt) {
    CarScene s;
    GameObject* go = s.engine().CreateGameObject("Dust");
    auto* dust = go->AddComponent<ParticleSystem>();
    dust->Stop();
    auto* control = go->AddComponent<PSControl>();
    control->dustParticleSystem = dust;
    s.Run(1);
    ASSERT_FALSE(dust->isPlaying());
    std::string error;
    // Called by its name string, so the test covers the lookup as well as the method.
    ASSERT_TRUE(CallMethod(s.engine(), *control, "PlayParticleSystem", nullptr, error)) << error;
    EXPECT_TRUE(dust->isPlaying());
}

TEST(CarEffects, EnginePitchRisesOnePer25UnitsPerSecond) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    s.body().SetVelocity(Vector3(0.0f));
    c.CarSounds();
    const float idle = c.carEngineSound->pitch;
    // The length of (15, 0, 20) is 25, so the pitch must rise by 25 / 25 = 1; either component
    // alone would give less.
    s.body().SetVelocity(Vector3(15.0f, 0.0f, 20.0f));
    c.CarSounds();
    EXPECT_FLOAT_EQ(c.carEngineSound->pitch, idle + 1.0f);
}

TEST(CarEffects, SpeedReadOutRoundsHalvesToEvenWithoutSign) {
    CarScene s;
    s.Settle();
    MyCarController& c = s.controller();
    GameObject* label = s.engine().CreateGameObject("Speed");
    c.carSpeedText = label->AddComponent<Text>();
    // Ties go to the even neighbour: 2.5 shows 2, 3.5 shows 4 and 187.5 shows 188.
    struct Case {
        float speed;
        const char* shown;
    } cases[] = {{2.5f, "2"}, {3.5f, "4"}, {-7.6f, "8"}, {0.4f, "0"}, {187.5f, "188"}};
    for (const Case& k : cases) {
        c.carSpeed = k.speed;
        c.CarSpeedUI();
        EXPECT_EQ(c.carSpeedText->text, k.shown) << k.speed;
    }
}

// A second car spawned beside the session's one, with its fields changed before it starts.
MyCarController& SpawnCar(CarScene& s, const std::function<void(MyCarController&)>& setUp) {
    const Template* t = s.engine().assets().Load<Template>("Cars/Car 0");
    GameObject* car = s.engine().Instantiate(*t, {30.0f, 3.0f, 0.0f}, Quaternion(1, 0, 0, 0));
    MyCarController& c = *car->GetComponent<MyCarController>();
    // Must come before the frame below, in which the new controller starts and reads these fields.
    setUp(c);
    s.Run(1);
    return c;
}

TEST(CarEffects, WithoutTheReadOutTheTextSaysZeroOnce) {
    CarScene s;
    Text* label = s.engine().CreateGameObject("Speed")->AddComponent<Text>();
    // A value other than 0, so the 0 expected later must have been written by the car's start.
    label->SetText("99");
    MyCarController& c = SpawnCar(s, [&](MyCarController& c) {
        c.useUI = false;
        c.carSpeedText = label;
    });
    EXPECT_EQ(label->text, "0");
    EXPECT_FALSE(c.IsInvoking(&MyCarController::CarSpeedUI));
}

// Five buttons, each on its own object. Their order is fixed: WireInto and the tests go by index,
// 0 to 4 for throttle, reverse, left, right and handbrake.
struct TouchButtons {
    explicit TouchButtons(Engine& e) {
        const char* names[] = {"Throttle", "Reverse", "Left", "Right", "Handbrake"};
        for (int i = 0; i < 5; ++i) {
            objects[i] = e.CreateGameObject(names[i]);
            buttons[i] = objects[i]->AddComponent<TouchHoldButton>();
        }
    }
    void WireInto(MyCarController& c) const {
        c.useTouchControls = true;
        c.throttleButton = objects[0];
        c.reverseButton = objects[1];
        c.turnLeftButton = objects[2];
        c.turnRightButton = objects[3];
        c.handbrakeButton = objects[4];
    }
    GameObject* objects[5];
    TouchHoldButton* buttons[5];
};

TEST(CarTouch, FiveButtonsDriveTheCarAndTheKeysDoNot) {
    CarScene s;
    TouchButtons touch(s.engine());
    MyCarController& c = SpawnCar(s, [&](MyCarController& c) { touch.WireInto(c); });
    ASSERT_TRUE(c.touchReady());
    s.RunSeconds(2.0f);
    s.input().Press("<Keyboard>/w");
    s.Run(10);
    EXPECT_EQ(c.frontLeftCollider->motorTorque(), 0.0f);
    s.input().Release("<Keyboard>/w");
    // Pointer ids 1 and 2 act as two fingers; the later release passes 1 again to let go of the
    // throttle alone.
    touch.buttons[0]->OnPointerDown(1);
    touch.buttons[3]->OnPointerDown(2);
    s.Run(10);
    EXPECT_GT(c.frontLeftCollider->motorTorque(), 0.0f);
    EXPECT_GT(c.steeringAxisValue(), 0.0f);
    touch.buttons[0]->OnPointerUp(1, true);
    s.Run(1);
    EXPECT_EQ(c.frontLeftCollider->motorTorque(), 0.0f);
}

TEST(CarTouch, AMissingButtonWarnsOnceAndTheKeysDrive) {
    CarScene s;
    TouchButtons touch(s.engine());
    s.engine().log().Clear();
    MyCarController& c = SpawnCar(s, [&](MyCarController& c) {
        touch.WireInto(c);
        // One button short of five makes touchReady false and leaves the keys in charge, even
        // though WireInto switched touch controls on.
        c.handbrakeButton = nullptr;
    });
    s.RunSeconds(2.0f);
    EXPECT_FALSE(c.touchReady());
    s.input().Press("<Keyboard>/w");
    s.Run(10);
    EXPECT_GT(c.frontLeftCollider->motorTorque(), 0.0f);
    EXPECT_EQ(s.engine().log().Count(
                  "Touch controls are not completely set up. You must drag and drop your scene "
                  "buttons in the KalvernCarController component."),
              1);
}

}  // namespace
}  // namespace rh
