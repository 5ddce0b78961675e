/*
 * Loads the real menu scene and taps its buttons by name to show that saved data survives the
 * first tap on erase and goes with the confirming one. SetUp seeds two saved values, each tap is
 * followed by one frame, and the checks then read the panel and the saved values.
 */
#include <gtest/gtest.h>

#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// ERASE DATA on the real menu asks first: the data goes only on the second, confirming tap.
class EraseConfirmation : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.Set("embedded-port", FreeLoopbackPort());
        engine = MakeEngine(s);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        RunFrames(*engine, 2);
        prefs().SetInt("Coin", 345);
        prefs().SetInt("CarNum3", 1);
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    void Click(const std::string& name) {
        // A fatal check here leaves only Click, so the test body goes on after a missing button.
        ASSERT_TRUE(engine->System<UiSystem>()->ClickObject(name)) << name;
        RunFrames(*engine, 1);
    }
    // Also false when the path finds nothing, so a hidden panel means something only after a shown
    // one.
    bool PanelShown() {
        GameObject* panel = engine->Find("Canvas/Safe Area/Erase Panel");
        return panel && panel->activeInHierarchy();
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(EraseConfirmation, KeepingChangesNothingAndErasingNeedsTheSecondTap) {
    Click("Erase Button");
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(prefs().GetInt("Coin"), 345);
    Click("Start Button");  // covered by the question: nothing under it takes the tap
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    EXPECT_TRUE(PanelShown());

    Click("Erase No Button");
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(prefs().GetInt("Coin"), 345);
    EXPECT_TRUE(prefs().HasKey("CarNum3"));

    Click("Erase Button");
    Click("Erase Yes Button");
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(prefs().GetInt("Coin"), 0);
    EXPECT_FALSE(prefs().HasKey("CarNum3"));
}

}  // namespace
}  // namespace rh::test
