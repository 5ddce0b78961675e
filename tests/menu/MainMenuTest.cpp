/*
 * Drives the small menu scene by calling the menu's own methods and reading what they leave
 * behind: saved values, pending level loads, log lines and the scripted advert provider's record.
 * With more than 90 s of play time saved and an advert to show, a start shows the advert;
 * otherwise it asks for scene 1. Settings and scripted advert endings have to be in place before
 * the scene loads, while saved values are changed after it.
 */
#include <gtest/gtest.h>

#include "game/MainMenu.h"
#include "garage/ChooseCar.h"
#include "platform/ui/Text.h"
#include "services/RewardedAdsMenu.h"
#include "tests/menu/MenuFixture.h"

namespace rh::test {
namespace {

class MainMenuTest : public MenuFixture {
protected:
    MainMenu* menu() { return Get<MainMenu>("Main Menu"); }
    ChooseCar* garage() { return engine->FindObjectOfType<ChooseCar>(); }
    // The level load the menu asked for, taken so that it does not happen.
    int TakeLoad() {
        // Taking the load also clears it, so the next call reports only a later request; -1 means
        // none was waiting.
        return engine->scenes().HasPendingLoad() ? engine->scenes().TakePendingLoad() : -1;
    }
};

TEST_F(MainMenuTest, FirstRunCreatesDefaultsAndTheFirstStartShowsTheAdvert) {
    MakeMenuEngine();
    ASSERT_TRUE(engine->LoadSceneNow(0));
    // Created, not yet started: the menu's defaults exist, the garage's marks do not.
    EXPECT_EQ(prefs().GetInt("Coin"), 0);
    EXPECT_EQ(prefs().GetInt("Level"), 0);
    EXPECT_EQ(prefs().GetInt("Material"), 0);
    // A 0 alone could also be a missing key, so HasKey shows that the defaults were really
    // written.
    EXPECT_TRUE(prefs().HasKey("Coin") && prefs().HasKey("Level") && prefs().HasKey("Material"));
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 120.0f);
    for (const char* key : {"Car", "name", "CarNum0", "CarNum1"})
        EXPECT_FALSE(prefs().HasKey(key)) << key;
    Frames(2);
    EXPECT_TRUE(prefs().HasKey("CarNum0"));
    EXPECT_TRUE(prefs().HasKey("CarNum1"));
    EXPECT_FALSE(prefs().HasKey("CarNum2"));
    ASSERT_EQ(ads->loads(), std::vector<std::string>{"Rewarded_Android"});
    EXPECT_TRUE(Logged("Loading Ad: Rewarded_Android"));
    EXPECT_TRUE(Logged("Ad Loaded: Rewarded_Android"));
    EXPECT_EQ(ads->gameId(), "test-game");
    EXPECT_TRUE(ads->testMode());

    // 120 s saved > 90: the advert instead of the level.
    menu()->StartGame();
    EXPECT_EQ(TakeLoad(), -1);
    ASSERT_EQ(ads->shows().size(), 1u);
    EXPECT_EQ(ads->shows()[0].unitId, "Rewarded_Android");
    Frames(1);  // watched to the end
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 0.0f);

    Frames(30);
    menu()->StartGame();
    EXPECT_EQ(TakeLoad(), 1);
    EXPECT_EQ(ads->shows().size(), 1u);
    EXPECT_TRUE(Find("Canvas/Safe Area/Loading Panel")->activeSelf());
    // 31 frames of 1/60 s: the one that ended the advert and the 30 after it; the two run before
    // the advert are not counted.
    EXPECT_NEAR(prefs().GetFloat("AdsTimer"), 31.0f / 60.0f, 1e-4f);  // the menu's own count
}

TEST_F(MainMenuTest, GateIsStrictlyAboveNinetySeconds) {
    // At 90.0 the level loads and at 90.01 the advert shows, so the limit itself still lets the
    // player in.
    struct Case {
        float saved;
        bool advert;
    } cases[] = {{90.0f, false}, {89.0f, false}, {90.01f, true}, {500.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        engine.reset();
        MakeMenuEngine();
        ASSERT_TRUE(engine->LoadSceneNow(0));
        Frames(2, 0.0f);  // no time passes in the menu
        prefs().SetFloat("AdsTimer", c.saved);
        menu()->StartGame();
        EXPECT_EQ(ads->shows().size(), c.advert ? 1u : 0u);
        EXPECT_EQ(TakeLoad(), c.advert ? -1 : 1);
        // Unchanged both ways: a level start has no menu time to add, and the advert has not
        // ended, as no frame has run since.
        EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), c.saved);
    }
}

TEST_F(MainMenuTest, AdvertEndingsAndThePlayTime) {
    using Failure = ScriptedAdvertProvider::Failure;
    // A reset takes the saved 120 s to 0, so the next start passes the gate. Watching to the end
    // resets it and so does a failure, so a player without adverts is not held in the menu; a
    // skipped or unknown end leaves 120, and the next start meets an advert again.
    struct Case {
        const char* name;
        void (*setUp)(ScriptedAdvertProvider&);
        bool reset;        // "AdsTimer" back to 0
        const char* line;  // logged
    } cases[] = {
        {"watched", [](ScriptedAdvertProvider&) {}, true,
         "Rewarded advert completed: Rewarded_Android"},
        {"skipped",
         [](ScriptedAdvertProvider& p) {
             p.EndShowsWith("Rewarded_Android", AdvertCompletion::Skipped);
         },
         false, nullptr},
        {"unknown end",
         [](ScriptedAdvertProvider& p) {
             p.EndShowsWith("Rewarded_Android", AdvertCompletion::Unknown);
         },
         false, nullptr},
        {"load failed",
         [](ScriptedAdvertProvider& p) {
             p.FailLoad("Rewarded_Android", Failure{AdvertError::NoFill, "empty"});
         },
         true, "Error loading Ad Unit Rewarded_Android: NoFill - empty"},
        {"show failed",
         [](ScriptedAdvertProvider& p) {
             p.FailShow("Rewarded_Android", Failure{AdvertError::NotReady, "later"});
         },
         true, "Error showing Ad Unit Rewarded_Android: NotReady - later"},
        {"initialisation failed",
         [](ScriptedAdvertProvider& p) {
             p.FailInitialisation(Failure{AdvertError::InternalError, "down"});
         },
         true, "Advert initialisation failed: InternalError - down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        MakeMenuEngine();
        c.setUp(*ads);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        // Zero-length frames let the service initialise and load without adding play time, so the
        // exact comparisons with 0 and 120 hold.
        Frames(3, 0.0f);
        // A failed load or initialisation resets the time before start is pressed. The first start
        // is then left out, as it would load the level and break the -1 check.
        const bool failedEarly = prefs().GetFloat("AdsTimer") == 0.0f;
        if (!failedEarly) {
            menu()->StartGame();
            EXPECT_EQ(TakeLoad(), -1);
            Frames(1, 0.0f);
        }
        EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), c.reset ? 0.0f : 120.0f);
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << engine->log().Lines().back().text;
        }
        // The next start: advert again unless the time was reset.
        const size_t showsBefore = ads->shows().size();
        menu()->StartGame();
        EXPECT_EQ(TakeLoad(), c.reset ? 1 : -1);
        EXPECT_EQ(ads->shows().size(), showsBefore + (c.reset ? 0u : 1u));
    }
}

TEST_F(MainMenuTest, StartSavesOwnedCarOnlyAndAnyPaint) {
    LoadMenu();
    prefs().SetFloat("AdsTimer", 0.0f);
    // Static, so the choice lasts from the first start to the second: car 3 is saved as 0 while
    // not owned, and as 3 once CarNum3 is set.
    ChooseCar::chosenCar = 3;  // not owned
    ChooseCar::materialNum = 2;
    menu()->StartGame();
    EXPECT_EQ(prefs().GetInt("Car"), 0);
    EXPECT_TRUE(prefs().HasKey("Car"));
    EXPECT_EQ(prefs().GetInt("Material"), 2);
    EXPECT_EQ(TakeLoad(), 1);

    prefs().SetInt("CarNum3", 1);
    menu()->StartGame();
    EXPECT_EQ(prefs().GetInt("Car"), 3);
    EXPECT_EQ(TakeLoad(), 1);
}

TEST_F(MainMenuTest, WithoutAMenuAdvertTheLevelLoads) {
    MakeMenuEngine();
    ASSERT_TRUE(engine->LoadSceneNow(0));
    engine->DestroyImmediate(Find("Ads"));  // before the menu starts and looks for it
    Frames(1);
    menu()->StartGame();  // 120 s saved, but nothing to show
    EXPECT_EQ(TakeLoad(), 1);
}

TEST_F(MainMenuTest, BalanceTextFollowsTheSavedCoins) {
    LoadMenu();
    Text* coins = Get<Text>("Canvas/Safe Area/Coin Text");
    EXPECT_EQ(coins->text, "0");
    // Written straight to the saved values with no call to the menu, so the text has to pick it up
    // in the next frame.
    prefs().SetInt("Coin", 251);
    Frames(1);
    EXPECT_EQ(coins->text, "251");
}

// The menu stays up after an erase, so it must look as a first run finds it at once: the free
// cars owned (no padlock on car 0), the defaults saved, nothing of the old progress left.
TEST_F(MainMenuTest, EraseLeavesTheMenuAsAFirstRunFindsIt) {
    LoadMenu();
    // The values differ from those of a first run, so a default left unrestored would show.
    prefs().SetInt("Coin", 40);
    prefs().SetInt("Level", 7);
    prefs().SetInt("CarNum3", 1);
    prefs().SetString("name", "Racer");
    prefs().SetFloat("Settings Music Volume", 0.3f);
    prefs().SetFloat("AdsTimer", 5.0f);
    menu()->DeleteValues();
    for (const char* key : {"CarNum3", "name", "Settings Music Volume"})
        EXPECT_FALSE(prefs().HasKey(key)) << key;
    // No frame has run since the erase, so the erase itself has to bring back the car marks as
    // well as the menu's defaults.
    for (const char* key : {"Coin", "Level", "Material", "CarNum0", "CarNum1"})
        EXPECT_TRUE(prefs().HasKey(key)) << key;
    EXPECT_EQ(prefs().GetInt("Coin"), 0);
    EXPECT_EQ(prefs().GetInt("Level"), 0);
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 120.0f);
    EXPECT_FALSE(garage()->lockedCarShown()) << "car 0 is owned at once";
    Frames(1);
    EXPECT_EQ(Get<Text>("Canvas/Safe Area/Coin Text")->text, "0");
    EXPECT_FALSE(garage()->lockedCarShown());
}

TEST_F(MainMenuTest, StorePageIsTheGivenAddressOrNoneAndQuitEndsTheGame) {
    // The command line's address wins over the remote one. A remote address is used when none was
    // given: the https one opens, the file one is refused and counts as no address.
    struct Case {
        const char* setting;  // null: none on the command line
        const char* remote;   // what the remote configuration offers
        std::string opened;   // "" : nothing
    } cases[] = {{nullptr, nullptr, ""},
                 {nullptr, "https://example.org/remote", "https://example.org/remote"},
                 {nullptr, "file:///etc/passwd", ""},
                 {"https://example.org/roadhop", "https://example.org/remote",
                  "https://example.org/roadhop"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened + (c.remote ? c.remote : ""));
        // LoadMenu makes an engine only when there is none, so without this reset the new settings
        // would not be used.
        engine.reset();
        // Empty settings also drop the assets folder given in SetUp, so it is set again.
        settings = Settings();
        settings.Set("assets", assets.str());
        if (c.setting) settings.Set("store-url", c.setting);
        LoadMenu();
        if (c.remote) menu()->SetStoreUrl(c.remote);
        menu()->LoadUpdateWeblink();
        if (c.opened.empty()) {
            EXPECT_TRUE(Logged("LoadUpdateWeblink: no store page address is set"));
            EXPECT_EQ(LinesWith(engine->log(), "Open URL"), 0);
        } else {
            EXPECT_TRUE(Logged("Open URL (headless, not opened): " + c.opened));
        }
        EXPECT_FALSE(engine->QuitRequested());
        menu()->QuitGame();
        EXPECT_TRUE(engine->QuitRequested());
    }
}

TEST_F(MainMenuTest, AdvertIdentifiersAndTestModeAreSettings) {
    // "0" turns test mode off quietly; a value that is neither 0 nor 1 leaves it on and logs a
    // warning.
    struct Case {
        const char* testMode;
        bool expected;
        const char* warning;
    } cases[] = {{"0", false, nullptr},
                 {"maybe", true, "ads-test-mode: expected 0 or 1, got \"maybe\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.testMode);
        engine.reset();
        settings = Settings();
        settings.Set("assets", assets.str());
        settings.Set("ads-test-mode", c.testMode);
        settings.Set("ads-android-game-id", "game-2");
        settings.Set("ads-rewarded-android", "Rewarded_Two");
        LoadMenu();
        Frames(2);
        EXPECT_EQ(ads->gameId(), "game-2");
        EXPECT_EQ(ads->testMode(), c.expected);
        EXPECT_EQ(ads->loads(), std::vector<std::string>{"Rewarded_Two"});
        if (c.warning) {
            EXPECT_TRUE(Logged(c.warning));
        }
    }
}

}  // namespace
}  // namespace rh::test
