#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "garage/ChooseCar.h"
#include "platform/ads/AdvertOverlay.h"
#include "platform/ads/LocalAdvertProvider.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFocus.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/SdlKeys.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The real menu with a keyboard (real SDL key events) and a pad only, no pointer.
class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.Set("embedded-port", FreeLoopbackPort());
        engine = MakeEngine(s);
        keys = std::make_unique<SdlKeys>(*engine);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        RunFrames(*engine, 2);
    }
    void Key(SDL_Scancode key, Uint16 mod = KMOD_NONE) { keys->Tap(key, mod); }
    void Pad(const std::string& path) { TapControl(*engine, path); }
    std::string Focused() { return FocusedButton(*engine); }
    bool Shown(const std::string& name) {
        GameObject* go = engine->Find(name);
        return go && go->activeInHierarchy();
    }
    bool Typing() { return engine->System<UiSystem>()->focused() != nullptr; }
    // Down from nothing focused until `name` holds the focus; false if it never does.
    bool FocusByKeys(const std::string& name) {
        for (int i = 0; i < 20 && Focused() != name; ++i) Key(SDL_SCANCODE_DOWN);
        return Focused() == name;
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<SdlKeys> keys;
};

TEST_F(MenuKeys, EnterStartsAndEscapeClosesTheAdvertInTheWay) {
    Key(SDL_SCANCODE_RETURN);  // a fresh install has 120 s of play time: the advert first
    ASSERT_TRUE(engine->Find(AdvertOverlay::kRootName));
    RunFrames(*engine, static_cast<int>(LocalAdvertProvider::kDefaultSeconds * 60.0f) + 12);
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(engine->Find(AdvertOverlay::kRootName));
    EXPECT_FLOAT_EQ(prefs().GetFloat("AdsTimer"), 0.0f) << "watched to the end";
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
}

// A quick Alt+Enter lets Alt go within the frame that sees Enter: SDL still says Alt was held
// when Enter went down, and that is what counts.
TEST_F(MenuKeys, AQuickAltEnterIsTheFullscreenSwitchNeverStart) {
    prefs().SetFloat("AdsTimer", 0.0f);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        keys->Down(SDL_SCANCODE_LALT, KMOD_LALT);
        RunFrames(*engine, 1);
        keys->Down(SDL_SCANCODE_RETURN, KMOD_LALT);
        keys->Up(SDL_SCANCODE_LALT);
        keys->Up(SDL_SCANCODE_RETURN);
        RunFrames(*engine, 2);
        EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    }
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1) << "a plain Enter still starts";
}

// A first run has no nickname: the panel is done with keys alone, Enter ending the typing and
// moving on to OK, and letters typed are not the garage's keys.
TEST_F(MenuKeys, TheNicknameIsTypedAndSentWithKeysAlone) {
    prefs().SetInt("Coin", 1000);
    ASSERT_TRUE(FocusByKeys("Online Button"));
    Key(SDL_SCANCODE_RETURN);
    RunFrames(*engine, 10);
    ASSERT_TRUE(Shown("Nickname Panel"));
    EXPECT_EQ(Focused(), "Name Field");
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Typing()) << "Enter on the field starts the typing";
    keys->Type("Bumbo");  // B buys and M paints in the garage behind the panel
    EXPECT_EQ(prefs().GetInt("Coin"), 1000);
    EXPECT_EQ(ChooseCar::materialNum, 0);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Typing()) << "Enter ends the typing";
    EXPECT_EQ(Focused(), "Name Button") << "and moves on to OK";
    RunFrames(*engine, 3);
    EXPECT_FALSE(Typing()) << "the same Enter does not start it again";
    EXPECT_FALSE(prefs().HasKey("name")) << "nor press OK";
    Key(SDL_SCANCODE_RETURN);
    RunFrames(*engine, 5);
    EXPECT_EQ(prefs().GetString("name"), "Bumbo");
    EXPECT_FALSE(Shown("Nickname Panel"));
    EXPECT_TRUE(Shown("Lobby Panel"));
}

TEST_F(MenuKeys, TabAndTheArrowsLeaveTheFieldAndEscapeBacksOut) {
    ASSERT_TRUE(FocusByKeys("Online Button"));
    Key(SDL_SCANCODE_RETURN);
    RunFrames(*engine, 10);
    ASSERT_EQ(Focused(), "Name Field");
    const struct {
        SDL_Scancode key;
        Uint16 mod;
        const char* lands;
    } moves[] = {{SDL_SCANCODE_TAB, KMOD_NONE, "Name Button"},
                 {SDL_SCANCODE_TAB, KMOD_LSHIFT, "Name Back Button"},
                 {SDL_SCANCODE_DOWN, KMOD_NONE, "Name Button"},
                 {SDL_SCANCODE_UP, KMOD_NONE, "Name Back Button"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.lands);
        while (Focused() != "Name Field") Key(SDL_SCANCODE_UP);
        Key(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(Typing());
        keys->Type("ab");
        if (m.mod & KMOD_LSHIFT) keys->Down(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
        Key(m.key, m.mod);
        if (m.mod & KMOD_LSHIFT) keys->Up(SDL_SCANCODE_LSHIFT);
        EXPECT_FALSE(Typing());
        EXPECT_EQ(Focused(), m.lands);
    }
    // The BACK button by keys, then Escape while typing: both back out to the menu.
    Key(SDL_SCANCODE_RETURN);  // on BACK
    EXPECT_FALSE(Shown("Lobby Panel"));
    ASSERT_TRUE(FocusByKeys("Online Button"));
    Key(SDL_SCANCODE_RETURN);
    RunFrames(*engine, 10);
    ASSERT_TRUE(Shown("Nickname Panel")) << "still asked for, as nothing was saved";
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Typing());
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(Typing());
    EXPECT_FALSE(Shown("Lobby Panel"));
    EXPECT_FALSE(prefs().HasKey("name"));
}

TEST_F(MenuKeys, PadStartStartsAndShouldersStepTheGarage) {
    Pad("<Gamepad>/rightShoulder");
    Pad("<Gamepad>/rightShoulder");
    EXPECT_EQ(ChooseCar::chosenCar, 2);
    Pad("<Gamepad>/leftShoulder");
    EXPECT_EQ(ChooseCar::chosenCar, 1);
    prefs().SetFloat("AdsTimer", 0.0f);
    Pad("<Gamepad>/start");
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    EXPECT_EQ(prefs().GetInt("Car"), 1);
}

TEST_F(MenuKeys, BBuysTheCarShown) {
    prefs().SetInt("Coin", 1000);
    Key(SDL_SCANCODE_RIGHT);
    Key(SDL_SCANCODE_RIGHT);
    ASSERT_EQ(ChooseCar::chosenCar, 2);
    Key(SDL_SCANCODE_B);
    EXPECT_TRUE(prefs().HasKey("CarNum2"));
    EXPECT_LT(prefs().GetInt("Coin"), 1000);
}

// The focus reads the screen in rows, and a row by its columns: the left stack of menu
// buttons is walked down before START and the right stack; the garage's arrows and PAINT are
// in the order, and Enter on them does what a tap does.
TEST_F(MenuKeys, TheFocusReadsTheScreenAndReachesTheGarageControls) {
    EXPECT_EQ(Focused(), "(none)");
    std::vector<std::string> order;
    for (int i = 0; i < 9; ++i) {
        Key(SDL_SCANCODE_DOWN);
        order.push_back(Focused());
    }
    const std::vector<std::string> expected{
        "Settings Button", "Prev Car Button", "Next Car Button", "Erase Button",   "Quit Button",
        "Start Button",    "Online Button",   "Paint Button",    "Settings Button"};
    EXPECT_EQ(order, expected);
    ASSERT_TRUE(FocusByKeys("Next Car Button"));
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ChooseCar::chosenCar, 1);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0) << "Enter on the focus is not START";
    ASSERT_TRUE(FocusByKeys("Paint Button"));
    Pad("<Gamepad>/buttonSouth");
    EXPECT_EQ(ChooseCar::materialNum, 1) << "the pad presses the focus too";
    ASSERT_TRUE(FocusByKeys("Prev Car Button"));
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ChooseCar::chosenCar, 0);
}

// ERASE DATA asks with the focus on KEEP, so Enter, Enter keeps everything; its text names the
// settings too. Erasing by keys leaves car 0 owned at once.
TEST_F(MenuKeys, EraseDataOpensOnKeepAndNamesWhatGoes) {
    prefs().SetInt("Coin", 345);
    prefs().SetInt("Settings Mute", 1);
    ASSERT_TRUE(FocusByKeys("Erase Button"));
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Shown("Erase Panel"));
    EXPECT_EQ(Focused(), "Erase No Button");
    const std::string said =
        engine->Find("Canvas/Safe Area/Erase Panel/Card/Text")->GetComponent<Text>()->text;
    for (const char* named : {"Coins", "levels", "cars", "nickname", "setting", "key"})
        EXPECT_NE(said.find(named), std::string::npos) << named << " in \"" << said << "\"";
    Key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Shown("Erase Panel"));
    EXPECT_EQ(prefs().GetInt("Coin"), 345);
    EXPECT_EQ(Focused(), "Erase Button") << "back where the question was asked";

    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focused(), "Erase No Button");
    Key(SDL_SCANCODE_TAB);
    EXPECT_EQ(Focused(), "Erase Yes Button");
    Key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Shown("Erase Panel"));
    EXPECT_EQ(prefs().GetInt("Coin"), 0);
    EXPECT_FALSE(prefs().HasKey("Settings Mute"));
    EXPECT_TRUE(prefs().HasKey("CarNum0"));
    EXPECT_FALSE(engine->FindObjectOfType<ChooseCar>()->lockedCarShown());
    EXPECT_FALSE(Shown("Buy Panel")) << "no padlock and no price on the free car";
}

}  // namespace
}  // namespace rh::test
