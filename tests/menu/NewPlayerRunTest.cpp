#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "garage/ChooseCar.h"
#include "platform/ads/AdvertOverlay.h"
#include "platform/ads/LocalAdvertProvider.h"
#include "platform/audio/AudioSource.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestDriver.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// A new player's first minutes on the real scenes, from a fresh data folder: start (an
// advert instead), watch it, start again, win level 0, take the 50-coin advert, back to the
// menu, step to car 2 and try to buy it. With ROADHOP_MENU_SHOTS=<folder> the run opens a
// window and saves the garage, the advert and the refused purchase there.
class NewPlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        if (const char* dir = std::getenv("ROADHOP_MENU_SHOTS")) {
            shots = dir;
            s.Set("headless", "0");
        }
        s.Set("seed", "7");
        engine = MakeEngine(s);
        ui = engine->System<UiSystem>();
    }
    void Frames(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) Frame();
    }
    void Frame() { engine->RunFrame(1.0f / 60.0f); }
    void Click(const std::string& name) {
        ASSERT_TRUE(ui->ClickObject(name)) << name;
        Frame();
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    bool AdvertOnScreen() { return engine->Find(AdvertOverlay::kRootName) != nullptr; }
    void WatchAdvertToTheEnd() {
        ASSERT_TRUE(AdvertOnScreen());
        Frames(LocalAdvertProvider::kDefaultSeconds + 0.2f);
        Click(AdvertOverlay::kCloseName);
        Frames(0.1f);
        EXPECT_FALSE(AdvertOnScreen());
    }
    void Shot(const std::string& name) {
        if (shots.empty()) return;
        std::filesystem::path file = std::filesystem::path(shots) / name;
        std::filesystem::remove(file);
        ScreenCapture::CaptureScreenshot(*engine, file.string(), 1);
        for (int i = 0; i < 600 && !std::filesystem::exists(file); ++i) Frame();
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    std::unique_ptr<Engine> engine;
    UiSystem* ui = nullptr;
    std::string shots;
};

TEST_F(NewPlayerRun, FromTheFirstStartToARefusedPurchase) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Frames(1.0f);
    Shot("menu-garage.png");

    Click("Start Button");  // 120 s of play time saved on a fresh install
    Frames(0.5f);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    Shot("menu-advert.png");
    WatchAdvertToTheEnd();
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 0.0f);

    Click("Start Button");
    Frames(0.1f);
    ASSERT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    TestDriver driver(*engine);
    for (int i = 0; i < 200 * 60 && !driver.finished(); ++i) {
        driver.Step();
        Frame();
    }
    ASSERT_TRUE(driver.won());
    const int balance = prefs().GetInt("Coin");
    EXPECT_EQ(balance, driver.coins());
    Frames(1.0f);
    Shot("menu-final-panel-advert.png");

    Click("Ads Button");
    Frames(0.2f);
    WatchAdvertToTheEnd();
    EXPECT_EQ(prefs().GetInt("Coin"), balance + 50);
    GameObject* adsButton = engine->Find("Ads Button");
    ASSERT_NE(adsButton, nullptr);
    EXPECT_FALSE(adsButton->GetComponent<Button>()->interactable);  // paid once

    Click("Main Menu");
    Frames(0.5f);
    ASSERT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    EXPECT_EQ(engine->Find("Canvas/Safe Area/Balance/Coin Text")->GetComponent<Text>()->text,
              std::to_string(balance + 50));

    Click("Next Car Button");
    Frames(0.2f);  // two taps, as a finger makes them
    Click("Next Car Button");
    Frames(1.0f);
    EXPECT_EQ(ChooseCar::chosenCar, 2);
    EXPECT_EQ(engine->Find("Canvas/Safe Area/Buy Panel/Price Text")->GetComponent<Text>()->text,
              "200");
    ASSERT_LT(balance + 50, 201);
    Click("Buy Button");
    EXPECT_TRUE(engine->Find("Buy Panel")->GetComponent<Animator>()->GetBool("Red"));
    Frames(0.12f);  // the flash at its reddest
    Shot("menu-purchase-refused.png");
    EXPECT_EQ(engine->Find("Garage/Refuse SFX")->GetComponent<AudioSource>()->playCount(), 1);
    EXPECT_FALSE(prefs().HasKey("CarNum2"));
    EXPECT_EQ(prefs().GetInt("Coin"), balance + 50);
}

}  // namespace
}  // namespace rh::test
