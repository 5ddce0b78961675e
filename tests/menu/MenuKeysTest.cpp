/*
 * Drives the shipped menu scene through key and pad presses and checks what they lead to: the
 * active scene, the focused button, the panels shown, the car chosen and the saved preferences.
 * The tests share no engine, as SetUp makes a new one for each and loads scene 0. Saved play time
 * in "AdsTimer" puts an advert between the menu and the level, so tests about something else set
 * it to zero before they start the game.
 */
#include <gtest/gtest.h>

#include "garage/ChooseCar.h"
#include "platform/ads/AdvertOverlay.h"
#include "platform/ads/LocalAdvertProvider.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiFocus.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The real menu with keys and a pad only, no pointer.
class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.Set("embedded-port", FreeLoopbackPort());
        engine = MakeEngine(s);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        RunFrames(*engine, 2);
    }
    void Tap(const std::string& path) { TapControl(*engine, path); }
    std::string Focused() { return FocusedButton(*engine); }
    // False both for an object that is not found and for one that is there but switched off,
    // itself or through a parent.
    bool Shown(const std::string& name) {
        GameObject* go = engine->Find(name);
        return go && go->activeInHierarchy();
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    std::unique_ptr<Engine> engine;
};

TEST_F(MenuKeys, EnterStartsAndEscapeClosesTheAdvertInTheWay) {
    Tap("<Keyboard>/enter");  // a fresh install has 120 s of play time: the advert first
    ASSERT_TRUE(engine->Find(AdvertOverlay::kRootName));
    // The advert's full length at 60 frames a second, plus 12 frames (0.2 s) of margin, so Escape
    // comes after its end and not during it.
    RunFrames(*engine, static_cast<int>(LocalAdvertProvider::kDefaultSeconds * 60.0f) + 12);
    Tap("<Keyboard>/escape");
    EXPECT_FALSE(engine->Find(AdvertOverlay::kRootName));
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 0.0f) << "watched to the end";
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    Tap("<Keyboard>/enter");
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
}

TEST_F(MenuKeys, AltEnterIsTheFullscreenSwitchNotStart) {
    // With play time left, an advert would hold the game in scene 0 and the first check below
    // would pass for the wrong reason.
    prefs().SetFloat("AdsTimer", 0.0f);
    ScriptedInput& input = engine->System<InputSystem>()->scripted();
    // Alt is held around the whole Tap, so Enter goes down and up again while Alt is still
    // pressed.
    input.Press("<Keyboard>/leftAlt");
    Tap("<Keyboard>/enter");
    input.Release("<Keyboard>/leftAlt");
    RunFrames(*engine, 1);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    Tap("<Keyboard>/enter");
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
}

TEST_F(MenuKeys, TheNicknameIsTypedAndSentWithoutAPointer) {
    auto* ui = engine->System<UiSystem>();
    // Stops at the button wherever it stands in the order; the limit of 8 turns a missing button
    // into a failed assertion instead of an endless loop.
    for (int i = 0; i < 8 && Focused() != "Online Button"; ++i) Tap("<Keyboard>/downArrow");
    ASSERT_EQ(Focused(), "Online Button");
    Tap("<Keyboard>/enter");
    RunFrames(*engine, 10);
    ASSERT_TRUE(Shown("Nickname Panel"));
    EXPECT_EQ(Focused(), "Name Field");
    Tap("<Keyboard>/enter");
    ASSERT_TRUE(ui->TypeText("Robin")) << "Enter on the field starts the typing";
    Tap("<Keyboard>/downArrow");  // typed into the field, not a move of the focus
    EXPECT_EQ(Focused(), "Name Field");
    // Ends the editing through the UI system, after which the same down arrow that did nothing
    // above moves the focus again.
    ASSERT_TRUE(ui->PressEditKey("enter"));
    RunFrames(*engine, 1);
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Name Button");
    Tap("<Keyboard>/enter");
    RunFrames(*engine, 5);
    EXPECT_EQ(prefs().GetString("name"), "Robin");
}

TEST_F(MenuKeys, PadStartStartsAndShouldersStepTheGarage) {
    Tap("<Gamepad>/rightShoulder");
    Tap("<Gamepad>/rightShoulder");
    // Two steps right lead from car 0 to car 2, and one step left then gives car 1, the number
    // saved under "Car" on starting.
    EXPECT_EQ(ChooseCar::chosenCar, 2);
    Tap("<Gamepad>/leftShoulder");
    EXPECT_EQ(ChooseCar::chosenCar, 1);
    prefs().SetFloat("AdsTimer", 0.0f);
    Tap("<Gamepad>/start");
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    EXPECT_EQ(prefs().GetInt("Car"), 1);
}

TEST_F(MenuKeys, BBuysTheCarShown) {
    prefs().SetInt("Coin", 1000);
    Tap("<Keyboard>/rightArrow");
    Tap("<Keyboard>/rightArrow");
    ASSERT_EQ(ChooseCar::chosenCar, 2);
    Tap("<Keyboard>/b");
    EXPECT_TRUE(prefs().HasKey("CarNum2"));
    // Only a drop is checked, so a change of price does not break the test.
    EXPECT_LT(prefs().GetInt("Coin"), 1000);
}

TEST_F(MenuKeys, TheFocusedButtonTakesEnterBeforeStart) {
    EXPECT_EQ(Focused(), "(none)");
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Settings Button") << "the top left button reads first";
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Erase Button");
    Tap("<Keyboard>/enter");
    // Still in the menu: Enter went to the focused button and did not start the game as well.
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    ASSERT_TRUE(Shown("Erase Panel"));
    EXPECT_EQ(Focused(), "Erase Yes Button") << "the focus moves onto the question";
    Tap("<Keyboard>/escape");  // keep
    EXPECT_FALSE(Shown("Erase Panel"));
    EXPECT_TRUE(prefs().HasKey("Coin"));
    Tap("<Gamepad>/dpad/down");
    Tap("<Gamepad>/dpad/up");
    EXPECT_EQ(Focused(), "Settings Button");
    Tap("<Gamepad>/buttonSouth");
    EXPECT_TRUE(Shown("Settings Panel")) << "the pad moves and presses the focus too";
}

}  // namespace
}  // namespace rh::test
