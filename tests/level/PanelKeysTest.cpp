/*
 * Drives the level's pause, settings and final-panel behaviour through simulated keys, pad buttons
 * and window focus losses, and checks what is shown, focused and running. Each test gets its own
 * engine with scene 1 loaded and settled, taps controls by path, then reads the static pause flag,
 * the time scale, the active panels or the focused button. Steps within a test build on each
 * other: the focus stays where the last tap left it, so a tap added or dropped shifts every later
 * expectation.
 */
#include <gtest/gtest.h>

#include "game/GameManager.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiFocus.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/SdlKeys.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The real level's pause panel with keys and a pad only, no pointer.
class PanelKeys : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, so the test body is skipped and can rely on both engine and
    // gm being set.
    void SetUp() override {
        Settings s;
        s.Set("embedded-port", FreeLoopbackPort());  // MAIN MENU loads the menu's lobby
        engine = MakeEngine(s);
        ASSERT_TRUE(engine->LoadSceneNow(1));
        RunFrames(*engine, 30);
        gm = engine->FindObjectOfType<GameManager>();
        ASSERT_NE(gm, nullptr);
    }
    void Tap(const std::string& path) { TapControl(*engine, path); }
    // A path that isn't found reads the same as a hidden panel, so a false result means little
    // unless the same path was seen shown earlier in the test.
    bool Shown(const std::string& path) {
        GameObject* go = engine->Find(path);
        return go && go->activeInHierarchy();
    }
    std::string Focused() { return FocusedButton(*engine); }
    std::unique_ptr<Engine> engine;
    // Not owned; it points into the scene loaded by SetUp, so look the manager up again after a
    // reload.
    GameManager* gm = nullptr;
};

TEST_F(PanelKeys, EscapeAndPadStartEachPauseAndContinue) {
    // The second key starts from the state the first one left, so each round has to end unpaused.
    for (const char* key : {"<Keyboard>/escape", "<Gamepad>/start"}) {
        SCOPED_TRACE(key);
        Tap(key);
        EXPECT_TRUE(GameManager::isPause);
        EXPECT_TRUE(Shown("Canvas/Pause Panel"));
        EXPECT_EQ(engine->time().timeScale, 0.0f);
        Tap(key);
        EXPECT_FALSE(GameManager::isPause);
        EXPECT_FALSE(Shown("Canvas/Pause Panel"));
        EXPECT_EQ(engine->time().timeScale, 1.0f);
    }
}

// A player who switches to another window finds the level paused on coming back, and goes on
// with the usual key; a focus lost on the pause or the final panel changes nothing.
TEST_F(PanelKeys, LosingTheWindowFocusPausesAndEscapeContinues) {
    SdlKeys keys(*engine);
    keys.LoseFocus();
    EXPECT_TRUE(GameManager::isPause);
    EXPECT_TRUE(Shown("Canvas/Pause Panel"));
    EXPECT_EQ(engine->time().timeScale, 0.0f);
    keys.LoseFocus();
    EXPECT_TRUE(GameManager::isPause) << "a second loss while paused does not continue";
    keys.Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(GameManager::isPause);
    EXPECT_EQ(engine->time().timeScale, 1.0f);
    // Ends the level directly instead of playing it to a loss.
    gm->LoseEvent.Invoke();
    RunFrames(*engine, 1);
    keys.LoseFocus();
    EXPECT_FALSE(GameManager::isPause) << "an ended level has nothing to pause";
    EXPECT_FALSE(Shown("Canvas/Pause Panel"));
}

TEST_F(PanelKeys, ArrowsFocusThePanelsButtonsAndEnterPressesTheFocusedOne) {
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "(none)") << "while driving only the pause button shows, off the focus";
    Tap("<Keyboard>/escape");
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Continue");
    // The focus order is Continue, Replay, Settings, Main Menu, so two steps down from Continue
    // reach Settings.
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Settings");
    Tap("<Keyboard>/upArrow");
    EXPECT_EQ(Focused(), "Replay");
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/enter");
    ASSERT_TRUE(Shown("Canvas/Settings Panel"));
    EXPECT_TRUE(GameManager::isPause);
    // The settings cover the pause panel: Escape leaves them, not the pause.
    Tap("<Keyboard>/escape");
    EXPECT_FALSE(Shown("Canvas/Settings Panel"));
    EXPECT_TRUE(GameManager::isPause);
    EXPECT_EQ(Focused(), "Settings") << "a key player lands back on the button that opened them";
    Tap("<Keyboard>/tab");
    EXPECT_EQ(Focused(), "Main Menu");
    // Shift must stay down for the whole Tab tap, so it is pressed and released by hand around it.
    ScriptedInput& input = engine->System<InputSystem>()->scripted();
    input.Press("<Keyboard>/leftShift");
    Tap("<Keyboard>/tab");
    input.Release("<Keyboard>/leftShift");
    EXPECT_EQ(Focused(), "Settings");
    Tap("<Keyboard>/upArrow");
    Tap("<Keyboard>/upArrow");
    EXPECT_EQ(Focused(), "Continue");
    Tap("<Keyboard>/enter");
    EXPECT_FALSE(GameManager::isPause);
}

TEST_F(PanelKeys, APadContinueUnderTheSettingsClosesThemToo) {
    Tap("<Keyboard>/escape");
    // The first press only brings the focus to Continue; the next two move it over Replay to
    // Settings.
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/downArrow");
    Tap("<Keyboard>/enter");
    ASSERT_TRUE(Shown("Canvas/Settings Panel"));
    Tap("<Gamepad>/buttonSouth");  // the pause panel's own continue button on the pad
    EXPECT_FALSE(GameManager::isPause);
    EXPECT_FALSE(Shown("Canvas/Settings Panel"));
}

TEST_F(PanelKeys, RReplaysAndTheFocusReachesMainMenu) {
    // Kept as a plain value, since the replay replaces the manager that gm points to.
    const auto first = gm->InstanceId();
    Tap("<Keyboard>/escape");
    Tap("<Keyboard>/r");
    RunFrames(*engine, 2);
    GameManager* again = engine->FindObjectOfType<GameManager>();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->InstanceId(), first) << "the level was loaded anew";
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    EXPECT_FALSE(GameManager::isPause);
    // The reloaded level gets the same 30 frames as in SetUp before the keys go on.
    RunFrames(*engine, 30);
    Tap("<Keyboard>/escape");
    // One press to enter the panel at Continue, then three down to Main Menu.
    for (int i = 0; i < 4; ++i) Tap("<Keyboard>/downArrow");
    EXPECT_EQ(Focused(), "Main Menu");
    Tap("<Keyboard>/enter");
    RunFrames(*engine, 2);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
}

}  // namespace
}  // namespace rh::test
