#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "game/GameManager.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "platform/ui/TouchHoldButton.h"
#include "tests/support/TestDriver.h"
#include "tests/support/TestEngine.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

class DriverWins : public ::testing::TestWithParam<int> {};

// The test driver plays the real level scene headless: every car can win the first level and
// longer ones before the countdown ends, level 20 at the pace every later level asks for,
// taking most coins on the way.
TEST_P(DriverWins, LevelsZeroFiveAndTwentyBeforeTheCountdownEnds) {
    for (int level : {0, 5, 20}) {
        SCOPED_TRACE("level " + std::to_string(level));
        DriveOptions options;
        options.level = level;
        options.car = GetParam();
        options.seed = 3;
        DriveResult result = DriveLevel(options);
        ASSERT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.won) << result.Line();
        EXPECT_LT(result.seconds, level * 10.0 + 70.0) << result.Line();
        EXPECT_GT(result.coins, 0) << result.Line();
        // And most of the coins, the two-sided pieces' (a quarter of them) among them.
        if (level >= 20) {
            EXPECT_GT(result.coins * 5, result.placed * 4) << result.Line();
        }
        EXPECT_EQ(result.upsideDownOutside, 0) << "on its roof off a jump: " << result.Line();
        EXPECT_EQ(result.hiddenAfterReset, 0) << "hidden after a reset: " << result.Line();
    }
}

// A person at the keys (the road seen 25 ahead, the speed read-out, a look every 0.2 s) wins
// level 5 with its four side-steps, taking them at 70 km/h.
TEST_P(DriverWins, TheHumanLikePlayerWinsLevelFive) {
    DriveOptions options;
    options.level = 5;
    options.car = GetParam();
    options.seed = 4;
    options.human = true;
    DriveResult result = DriveLevel(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(result.won) << result.Line();
    EXPECT_EQ(result.upsideDownOutside, 0) << result.Line();
}

INSTANTIATE_TEST_SUITE_P(EveryCar, DriverWins, ::testing::Range(0, 6),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

// The keys the driver holds, from its one-line description ("... keys=w,a, resets=0").
std::vector<std::string> HeldKeys(const TestDriver& driver) {
    const std::string line = driver.Describe();
    const size_t from = line.find("keys=") + 5, to = line.find(' ', from);
    std::vector<std::string> keys;
    std::istringstream in(line.substr(from, to - from));
    for (std::string k; std::getline(in, k, ',');) keys.push_back(k);
    return keys;
}

// In the air the driver pushes only while the car points down the road: turned aside, as a
// waypoint path may leave it, a push would carry it off the road's side.
TEST(DriverInTheAir, PushesOnlyWhilePointingDownTheRoad) {
    const struct {
        float yaw;
        bool push;
    } cases[] = {{0.0f, true}, {6.0f, true}, {40.0f, false}, {-40.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("yaw " + std::to_string(c.yaw));
        auto engine = test::MakeEngine();
        ASSERT_TRUE(engine->LoadSceneNow(1));
        TestDriver driver(*engine);
        for (int i = 0; i < 30; ++i) engine->RunFrame(1.0f / 60.0f);
        GameObject* car = engine->FindObjectOfType<GameManager>()->player();
        ASSERT_NE(car, nullptr);
        auto* body = car->GetComponent<Rigidbody>();
        // High over the first piece (always plain road), rising slowly, nose turned by `yaw`.
        car->transform().SetPosition({0, 20, 10});
        car->transform().SetRotation(EulerDegrees(0, c.yaw, 0));
        body->SetVelocity({0, 3, 5});
        body->SetAngularVelocity(Vector3(0.0f));
        bool pushed = false;
        for (int i = 0; i < 6; ++i) {
            driver.Step();
            const auto keys = HeldKeys(driver);
            pushed |= std::find(keys.begin(), keys.end(), "w") != keys.end();
            engine->RunFrame(1.0f / 60.0f);
        }
        EXPECT_EQ(pushed, c.push);
    }
}

// The cars name the level's speed read-out and touch buttons by their scene paths.
TEST(CarInLevel, ReadOutAndTouchButtonsAreFoundInTheLevelScene) {
    for (int car = 0; car < 6; ++car) {
        SCOPED_TRACE(car);
        auto engine = test::MakeEngine();
        engine->System<PlayerPrefs>()->SetInt("Car", car);
        ASSERT_TRUE(engine->LoadSceneNow(1));
        engine->RunFrame(1.0f / 60.0f);
        GameObject* player = engine->FindObjectOfType<GameManager>()->player();
        ASSERT_NE(player, nullptr);
        auto* c = player->GetComponent<MyCarController>();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->carSpeedText);
        for (const Ref<GameObject>* button :
             {&c->throttleButton, &c->reverseButton, &c->turnLeftButton, &c->turnRightButton,
              &c->handbrakeButton}) {
            ASSERT_TRUE(*button);
            EXPECT_NE((*button)->GetComponent<TouchHoldButton>(), nullptr) << (*button)->name;
        }
        engine->RunFrame(0.2f);
        EXPECT_EQ(c->carSpeedText->text, "0");  // at rest, dropped on the road
    }
}

}  // namespace
}  // namespace rh
