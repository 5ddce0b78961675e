#include <gtest/gtest.h>

#include <string>

#include "garage/ChooseCar.h"
#include "platform/ads/AdvertOverlay.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The real scenes played from a script on a local advert of 2 seconds.
class AdvertHoldsInput : public ::testing::Test {
protected:
    void Play(const std::string& script, float adsTimer, float coinAt) {
        dir.Write("run.script", script);
        Settings s;
        s.Set("script", (dir.path() / "run.script").string());
        s.Set("ads-duration", "2");
        s.Set("seed", "3");
        s.Set("server", "");
        s.Set("embedded-port", FreeLoopbackPort());
        engine = MakeEngine(s);
        prefs().SetInt("Coin", 10);
        prefs().SetFloat("AdsTimer", adsTimer);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        for (int i = 0; i < 2000 && !engine->QuitRequested(); ++i) {
            engine->RunFrame(0.1f);
            if (coinBefore < 0 && engine->time().unscaledTime >= coinAt) {
                coinBefore = prefs().GetInt("Coin");
                loadsBefore = engine->scenes().LoadCount();
            }
        }
        ASSERT_TRUE(engine->QuitRequested()) << "the script ran to its end";
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }

    TempDir dir;
    std::unique_ptr<Engine> engine;
    int coinBefore = -1;
    int loadsBefore = 0;
};

TEST_F(AdvertHoldsInput, ReplayPressedUnderTheFinalPanelAdvertDoesNotCostTheReward) {
    // Level 0 is lost at 70 s; the advert is taken at 73, Replay pressed under it, and it
    // is closed once watched.
    Play(R"(0.5 click Start Button
73.0 click Ads Button
73.5 press <Gamepad>/buttonWest
73.8 release <Gamepad>/buttonWest
76.0 click Advert Close
77.0 quit
)",
         0.0f, 72.5f);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    EXPECT_EQ(engine->scenes().LoadCount(), loadsBefore) << "the level was not replayed";
    EXPECT_EQ(engine->Find(AdvertOverlay::kRootName), nullptr);
    ASSERT_GE(coinBefore, 10);
    EXPECT_EQ(prefs().GetInt("Coin"), coinBefore + 50);
    EXPECT_NE(engine->Find("Canvas/Final Panel"), nullptr);
}

TEST_F(AdvertHoldsInput, GarageKeysUnderTheMenuAdvertChangeNothing) {
    // The first start shows the menu advert; keys and pad buttons go nowhere under it; the
    // start after it saves the car and paint the garage still shows.
    Play(R"(0.5 click Start Button
1.0 press <Keyboard>/rightArrow
1.2 release <Keyboard>/rightArrow
1.4 press <Keyboard>/m
1.6 release <Keyboard>/m
1.8 press <Gamepad>/dpad/right
2.0 press <Gamepad>/buttonWest
3.0 click Advert Close
3.8 release <Gamepad>/dpad/right
3.8 release <Gamepad>/buttonWest
4.0 click Start Button
5.0 quit
)",
         120.0f, 0.0f);
    EXPECT_EQ(ChooseCar::chosenCar, 0);
    EXPECT_EQ(ChooseCar::materialNum, 0);
    EXPECT_EQ(prefs().GetInt("Car"), 0);
    EXPECT_EQ(prefs().GetInt("Material"), 0);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1) << "the watched advert let the start through";
}

}  // namespace
}  // namespace rh::test
