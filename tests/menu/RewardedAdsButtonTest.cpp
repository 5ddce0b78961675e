/*
 * Checks that clicking a rewarded advert button pays 50 coins, zeroes the saved advert timer and
 * raises the score's bonus event once the advert completes, and that a failed or skipped advert
 * changes none of these. Adverts come from a scripted provider whose outcome is fixed before the
 * service starts. The fixture builds the service, the saved values and then the scene objects, and
 * the tests click and run frames so that the results can arrive. The last test builds its own
 * smaller scene on an engine with no advert provider.
 */
#include <gtest/gtest.h>

#include "game/ScoreManager.h"
#include "platform/ads/AdvertSystem.h"
#include "platform/ads/ScriptedAdvertProvider.h"
#include "platform/core/ConstructionBatch.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "services/RewardedAdsButton.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The final panel's advert button beside a level score, on an initialised service.
class RewardedAdsButtonTest : public ::testing::Test {
protected:
    // Each call replaces the engine and points the raw pointers at the new objects, so one test
    // can call it several times. The bonus count carries over between calls and is the caller's to
    // reset.
    void Make(void (*setUp)(ScriptedAdvertProvider&) = nullptr) {
        engine = MakeEngine();
        auto scripted = std::make_unique<ScriptedAdvertProvider>();
        // Taken before the move below, because the service owns the provider from then on and the
        // tests still need to read its loads and shows.
        ads = scripted.get();
        // Failures are scripted before the service initialises, so they already hold for the first
        // load.
        if (setUp) setUp(*ads);
        AdvertSystem* service = engine->System<AdvertSystem>();
        service->SetProvider(std::move(scripted));
        service->Initialise("game", true, nullptr);
        RunFrames(*engine, 1);
        // Neither start value is zero, so a payment (40 to 90), a timer reset (33 to 0) and no
        // change at all can be told apart.
        prefs().SetInt("Coin", 40);
        prefs().SetFloat("AdsTimer", 33.0f);

        {
            ConstructionBatch batch(*engine);
            // Only the score's notification matters here; its own steps stay off.
            score = engine->CreateGameObject("Score")->AddComponent<ScoreManager>();
            score->SetEnabled(false);
            score->FinalTotalCoinUIAnimEvent.AddListener([this] { ++bonuses; });
            GameObject* go = engine->CreateGameObject("Ads Button");
            go->AddComponent<RectTransform>();
            go->AddComponent<Image>();
            button = go->AddComponent<Button>();
            button->interactable = false;  // until the advert has loaded
            ad = go->AddComponent<RewardedAdsButton>();
            // The button is linked before the batch closes and before the next frame runs.
            ad->_showAdButton = button;
        }
        RunFrames(*engine, 2);
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }

    std::unique_ptr<Engine> engine;
    ScriptedAdvertProvider* ads = nullptr;
    ScoreManager* score = nullptr;
    Button* button = nullptr;
    RewardedAdsButton* ad = nullptr;
    int bonuses = 0;
};

TEST_F(RewardedAdsButtonTest, PaysFiftyOnceAndTheButtonStaysOff) {
    Make();
    EXPECT_EQ(ads->loads(), std::vector<std::string>{"Rewarded_Android"});
    // The fixture never sets this field, so the component must have found the score by itself.
    EXPECT_EQ(ad->scoreManager.get(), score);
    ASSERT_TRUE(button->interactable);
    button->Click();
    // No frame has run since the click, so the click itself must have turned the button off.
    EXPECT_FALSE(button->interactable);  // off as soon as the advert starts
    RunFrames(*engine, 1);
    EXPECT_EQ(prefs().GetInt("Coin"), 90);
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 0.0f);
    EXPECT_EQ(bonuses, 1);
    EXPECT_TRUE(engine->log().Contains("Rewarded advert completed: Rewarded_Android"));
    // A second click on the spent button: the counts of shows, coins and bonuses below must all
    // stay where the first one left them.
    button->Click();
    RunFrames(*engine, 2);
    EXPECT_EQ(ads->shows().size(), 1u);
    EXPECT_EQ(prefs().GetInt("Coin"), 90);
    EXPECT_EQ(bonuses, 1);
    EXPECT_FALSE(button->interactable);
}

TEST_F(RewardedAdsButtonTest, FailuresAndUnfinishedAdvertsPayNothing) {
    using Failure = ScriptedAdvertProvider::Failure;
    struct Case {
        const char* name;
        void (*setUp)(ScriptedAdvertProvider&);
        bool usable;  // after loading
        // Expected log text, or null where no line is checked, as for the skipped advert.
        const char* line;
    } cases[] = {
        {"load failed",
         [](ScriptedAdvertProvider& p) {
             p.FailLoad("Rewarded_Android", Failure{AdvertError::NoFill, "none"});
         },
         false, "Error loading Ad Unit Rewarded_Android: NoFill - none"},
        {"show failed",
         [](ScriptedAdvertProvider& p) {
             p.FailShow("Rewarded_Android", Failure{AdvertError::InternalError, "x"});
         },
         true, "Error showing Ad Unit Rewarded_Android: InternalError - x"},
        {"skipped",
         [](ScriptedAdvertProvider& p) {
             p.EndShowsWith("Rewarded_Android", AdvertCompletion::Skipped);
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bonuses = 0;
        Make(c.setUp);
        // When the load failed, the button never came on and the click below does nothing; in the
        // other two cases the click does start a show.
        EXPECT_EQ(button->interactable, c.usable);
        button->Click();
        RunFrames(*engine, 2);
        EXPECT_FALSE(button->interactable);
        EXPECT_EQ(prefs().GetInt("Coin"), 40);
        EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 33.0f);
        EXPECT_EQ(bonuses, 0);
        if (c.line) {
            EXPECT_TRUE(engine->log().Contains(c.line));
        }
    }
}

// With the provider set to "none" the load is refused as not initialised, and the button keeps the
// off state it was given here. There is no score object in this scene either, so the component has
// to run its frames without one.
TEST_F(RewardedAdsButtonTest, WithoutAnAdvertServiceTheLevelGoesOn) {
    Settings s;
    s.Set("ads-provider", "none");
    engine = MakeEngine(s);
    GameObject* go = engine->CreateGameObject("Ads Button");
    go->AddComponent<RectTransform>();
    button = go->AddComponent<Button>();
    button->interactable = false;
    ad = go->AddComponent<RewardedAdsButton>();
    ad->_showAdButton = button;
    RunFrames(*engine, 2);
    EXPECT_TRUE(
        engine->log().Contains("Error loading Ad Unit Rewarded_Android: NotInitialised - "
                               "the advert service is not initialised"));
    EXPECT_FALSE(button->interactable);
}

}  // namespace
}  // namespace rh::test
