// Braking on every way a player can ask for it, and the cars' top speeds on the flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "game/GameManager.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/OnScreenButton.h"
#include "tests/car/CarScene.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

using test::CarScene;

// The level's on-screen pedals hold the gamepad triggers.
struct Pedals {
    explicit Pedals(Engine& e) {
        go = e.CreateGameObject("GO")->AddComponent<OnScreenButton>();
        go->controlPath = "<Gamepad>/rightTrigger";
        reverse = e.CreateGameObject("R")->AddComponent<OnScreenButton>();
        reverse->controlPath = "<Gamepad>/leftTrigger";
    }
    OnScreenButton* go;
    OnScreenButton* reverse;
};

// One way of going one way and then asking for the other: `pull` holds the first direction,
// `push` is called every frame from the switch on with the frame's number.
struct InputPath {
    const char* name;
    bool startForward;
    std::function<void(CarScene&, Pedals&)> pull;
    std::function<void(CarScene&, Pedals&, int)> push;
};

const InputPath kPaths[] = {
    {"keys W then S", true, [](CarScene& s, Pedals&) { s.input().Press("<Keyboard>/w"); },
     [](CarScene& s, Pedals&, int frame) {
         if (frame > 0) return;
         s.input().Release("<Keyboard>/w");
         s.input().Press("<Keyboard>/s");
     }},
    // Rolled from one trigger to the other over ten frames, both partly pressed on the way.
    {"triggers rolled", true,
     [](CarScene& s, Pedals&) { s.input().SetValue("<Gamepad>/rightTrigger", 1.0f); },
     [](CarScene& s, Pedals&, int frame) {
         const float f = std::min(1.0f, (frame + 1) / 10.0f);
         s.input().SetValue("<Gamepad>/rightTrigger", 1.0f - f);
         s.input().SetValue("<Gamepad>/leftTrigger", f);
     }},
    {"finger slid from GO to R", true, [](CarScene&, Pedals& p) { p.go->OnPointerDown(1); },
     [](CarScene&, Pedals& p, int frame) {
         if (frame > 0) return;
         p.go->OnPointerUp(1, false);
         p.reverse->OnPointerDown(1);
     }},
    {"keys S then W", false, [](CarScene& s, Pedals&) { s.input().Press("<Keyboard>/s"); },
     [](CarScene& s, Pedals&, int frame) {
         if (frame > 0) return;
         s.input().Release("<Keyboard>/s");
         s.input().Press("<Keyboard>/w");
     }},
};

// A braking car must average at least half a g: it stops within v^2 / (2 x 4.9).
constexpr float kLeastDeceleration = 4.9f;

struct BrakeRun {
    float startSpeed = 0.0f;  // along the first direction, at the switch
    float stopDistance = -1.0f;
    float fastest = 0.0f;    // the most forward speed seen at any frame
    float afterStop = 0.0f;  // speed along the first direction 2 s after the stop
};

// Drives along `path` until `wanted` (or as fast as the car goes), switches, and follows it.
BrakeRun Brake(int car, const InputPath& path, float wanted) {
    CarScene s(car);
    Pedals pedals(s.engine());
    s.Settle();
    int resets = 0;
    s.session().FixRotEvent.AddListener([&] { ++resets; });
    const float sign = path.startForward ? 1.0f : -1.0f;
    // Room on the floor for the run; behind Z = -50 the car would be put back.
    Vector3 start = s.car().transform().position();
    start.z = path.startForward ? -40.0f : 1900.0f;
    s.car().transform().SetPosition(start);
    BrakeRun run;
    auto speed = [&] { return sign * s.ForwardSpeed(); };
    auto frame = [&] {
        s.Run(1);
        run.fastest = std::max(run.fastest, s.ForwardSpeed());
    };
    path.pull(s, pedals);
    float lastSecond = 0.0f;
    for (int i = 0; i < 60 * 30 && speed() < wanted; ++i) {
        frame();
        if (i % 60 == 59) {  // top speed: no more than a little gained in a second
            if (speed() - lastSecond < 0.02f) break;
            lastSecond = speed();
        }
    }
    run.startSpeed = speed();
    const Vector3 from = s.car().transform().position();
    for (int i = 0; i < 60 * 20; ++i) {
        path.push(s, pedals, i);
        frame();
        if (speed() <= 0.0f) {
            run.stopDistance = glm::length(s.car().transform().position() - from);
            break;
        }
    }
    if (run.stopDistance < 0.0f) return run;
    for (int i = 0; i < 120; ++i) {
        path.push(s, pedals, 1000);
        frame();
    }
    run.afterStop = speed();
    EXPECT_EQ(resets, 0) << "the car left the floor";
    return run;
}

class CarBraking : public ::testing::TestWithParam<int> {};

// Each car from 60 km/h and from its top speed, for each way of braking: it slows to a stop
// within a half-g stopping distance, then drives the other way; and it is never faster
// forward than its own top speed.
TEST_P(CarBraking, StopsWithinHalfAGStopThenGoesTheOtherWay) {
    const int car = GetParam();
    float topSpeed = 0.0f;
    {
        CarScene s(car);
        topSpeed = static_cast<float>(s.controller().maxSpeed) / 3.6f;
    }
    for (const InputPath& path : kPaths) {
        for (float wanted : {60.0f / 3.6f, 1000.0f}) {
            if (!path.startForward && wanted > 100.0f) continue;  // reverse tops out at 45
            SCOPED_TRACE(std::string(path.name) +
                         (wanted > 100.0f ? " from top speed" : " from 60"));
            const BrakeRun run = Brake(car, path, wanted);
            ASSERT_GT(run.startSpeed, std::min(wanted, path.startForward ? 0.8f * topSpeed : 10.0f))
                << "did not get up to speed";
            ASSERT_GE(run.stopDistance, 0.0f) << "never stopped";
            const float bound = run.startSpeed * run.startSpeed / (2.0f * kLeastDeceleration);
            EXPECT_LT(run.stopDistance, bound) << "from " << run.startSpeed * 3.6f << " km/h";
            EXPECT_LT(run.afterStop, -1.0f) << "held on, the car should go the other way";
            EXPECT_LE(run.fastest, topSpeed * 1.01f) << "top speed " << topSpeed * 3.6f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCar, CarBraking, ::testing::Range(0, 6),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

// A trigger left half pressed keeps the torque of its last full press (it neither drives nor
// coasts), yet the car stays under its top speed.
TEST(CarTopSpeed, AHalfPressedTriggerNeverTakesACarPastItsTopSpeed) {
    for (int car : {0, 5}) {
        SCOPED_TRACE(car);
        CarScene s(car);
        s.Settle();
        const float top = static_cast<float>(s.controller().maxSpeed) / 3.6f;
        s.input().SetValue("<Gamepad>/rightTrigger", 1.0f);
        s.RunSeconds(1.0f);
        s.input().SetValue("<Gamepad>/rightTrigger", 0.6f);
        float fastest = 0.0f;
        for (int i = 0; i < 60 * 25; ++i) {
            s.Run(1);
            fastest = std::max(fastest, s.ForwardSpeed());
        }
        EXPECT_GT(fastest, 0.9f * top) << "the kept torque still drives";
        EXPECT_LE(fastest, 1.01f * top);
    }
}

}  // namespace
}  // namespace rh
