/*
 * Drives the settings panel on the real menu scene and checks that volumes, mute, window size,
 * render scale and keys take effect, are saved and come back in a new engine. A restart is
 * simulated by building a second engine on the same data folder. The tests change settings through
 * clicks and key taps, or write damaged values straight into the saved preferences, then restart
 * and read the result from the panel's texts, the audio and render systems, the controls and the
 * log.
 */
#include <gtest/gtest.h>

#include "game/GameSettings.h"
#include "game/PlayerControls.h"
#include "game/SettingsMenu.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/InputAction.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The settings panel on the real menu, saving into a data folder that outlives one engine.
class SettingsTest : public ::testing::Test {
protected:
    void Start() {
        // The old engine goes first, so that two engines never have the same data folder open and
        // the new one reads what the old one left.
        engine.reset();
        Settings s;
        s.Set("data-dir", data.str());
        s.Set("embedded-port", FreeLoopbackPort());
        engine = MakeEngine(s);
        ASSERT_TRUE(engine->LoadSceneNow(0));
        RunFrames(*engine, 2);
    }
    void Click(const std::string& name) {
        ASSERT_TRUE(engine->System<UiSystem>()->ClickObject(name)) << name;
        RunFrames(*engine, 1);
    }
    void Tap(const std::string& path) { TapControl(*engine, path); }
    // Returns "(none)" when the object or its text is missing, so a wrong path shows up as a
    // failed comparison instead of a null access.
    std::string Shown(const std::string& text) {
        GameObject* go = engine->Find("Canvas/Safe Area/Settings Panel/Card/" + text);
        return go && go->GetComponent<Text>() ? go->GetComponent<Text>()->text : "(none)";
    }
    AudioSystem& audio() { return *engine->System<AudioSystem>(); }
    // The gain the music source really plays at, with volume and mute applied. The scene must
    // contain the "Music" object.
    float MusicGain() {
        return audio().GainOf(*engine->Find("Music")->GetComponent<AudioSource>());
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    RenderScale::Mode ScaleMode() { return engine->System<RenderSystem>()->renderScale().mode(); }

    // Declared before the engine so that it is destroyed after it: the folder must outlast the
    // engine that uses it.
    TempDir data;
    std::unique_ptr<Engine> engine;
};

TEST_F(SettingsTest, ChangesApplyAtOnceAndAreFoundAgainAfterARestart) {
    Start();
    Click("Settings Button");
    ASSERT_TRUE(engine->Find("Settings Panel"));
    EXPECT_EQ(Shown("Music Value"), "100%");
    EXPECT_EQ(Shown("Jump Key Button/Caption"), "SPACE");
    // The gain at 100% need not be 1, so later gains are compared with this measured value.
    const float full = MusicGain();
    ASSERT_GT(full, 0.0f);
    // Each click takes off a tenth: three bring the music to 70%, and one brings the effects to
    // 90%.
    for (int i = 0; i < 3; ++i) Click("Music Down Button");
    Click("Effects Down Button");
    EXPECT_EQ(Shown("Music Value"), "70%");
    EXPECT_EQ(Shown("Effects Value"), "90%");
    EXPECT_NEAR(MusicGain(), full * 0.7f, 1e-5f);
    // Passing false asks for the effects group, which follows its own volume and not the music's.
    EXPECT_NEAR(audio().GroupGain(false), 0.9f, 1e-5f);
    Click("Window Button");
    EXPECT_EQ(Shown("Window Button/Caption"), "1600 x 900");
    // The first click only starts the wait for a key, shown as "..."; the next key tapped becomes
    // the binding.
    Click("Jump Key Button");
    EXPECT_EQ(Shown("Jump Key Button/Caption"), "...");
    Tap("<Keyboard>/j");
    EXPECT_EQ(Shown("Jump Key Button/Caption"), "J");
    EXPECT_EQ(Shown("Scale Button/Caption"), "AUTO");
    EXPECT_EQ(ScaleMode(), RenderScale::Mode::Auto) << "auto by default";
    Click("Scale Button");
    EXPECT_EQ(Shown("Scale Button/Caption"), "FULL");
    EXPECT_EQ(ScaleMode(), RenderScale::Mode::Full);
    // Mute brings both gains to zero but leaves the volumes alone: after the restart below they
    // are still 0.7 and 0.9.
    Click("Mute Button");
    EXPECT_EQ(MusicGain(), 0.0f);
    EXPECT_EQ(audio().GroupGain(false), 0.0f);
    Click("Settings Back Button");
    EXPECT_FALSE(engine->Find("Settings Panel"));

    // From here everything is read from the data folder by a new engine, first in the systems
    // themselves and then in the panel.
    Start();
    EXPECT_NEAR(audio().musicVolume, 0.7f, 1e-5f);
    EXPECT_NEAR(audio().effectsVolume, 0.9f, 1e-5f);
    EXPECT_TRUE(audio().muted);
    EXPECT_EQ(ScaleMode(), RenderScale::Mode::Full);
    // Built after the restart, so its jump action must take the saved key and not the default one.
    PlayerControls controls(*engine);
    controls.Enable();
    ScriptedInput& input = engine->System<InputSystem>()->scripted();
    input.Press("<Keyboard>/space");
    RunFrames(*engine, 1);
    EXPECT_FALSE(controls.Player().Jump()->IsPressed()) << "the old key no longer jumps";
    input.Press("<Keyboard>/j");
    RunFrames(*engine, 1);
    EXPECT_TRUE(controls.Player().Jump()->IsPressed());
    Click("Settings Button");
    EXPECT_EQ(Shown("Music Value"), "70%");
    EXPECT_EQ(Shown("Mute Button/Caption"), "ON");
    EXPECT_EQ(Shown("Window Button/Caption"), "1600 x 900");
    EXPECT_EQ(Shown("Jump Key Button/Caption"), "J");
    EXPECT_EQ(Shown("Scale Button/Caption"), "FULL");
}

// Throttle starts on W and brake on S. Giving S to throttle hands W to brake, so no two actions
// share a key and neither is left without one.
TEST_F(SettingsTest, AKeyAnotherActionHasIsSwappedAndEscapeKeepsTheOldKey) {
    Start();
    Click("Settings Button");
    Click("Throttle Key Button");
    Tap("<Keyboard>/s");
    EXPECT_EQ(Shown("Throttle Key Button/Caption"), "S");
    EXPECT_EQ(Shown("Brake Key Button/Caption"), "W");
    Click("Flip Key Button");
    Tap("<Keyboard>/escape");
    EXPECT_EQ(Shown("Flip Key Button/Caption"), "Q");
    EXPECT_TRUE(engine->Find("Settings Panel")) << "Escape gave up the key, not the panel";
    // Resetting undoes the swap, so both actions are back on their default keys.
    Click("Reset Keys Button");
    EXPECT_EQ(Shown("Throttle Key Button/Caption"), "W");
    EXPECT_EQ(Shown("Brake Key Button/Caption"), "S");
}

// Each damaged setting is logged once however often it is read (the start, the panel, the
// next run), and a value of the wrong kind (text for a switch) is damaged too, not a quiet 0.
TEST_F(SettingsTest, DamagedSavedSettingsAreLoggedOnceAndReadAsDefaults) {
    // One damaged preference and the log text it must cause. When text is set it is saved as a
    // string and the number is ignored.
    struct Case {
        const char* key;
        float number;  // saved as a float for volumes, else as an int
        const char* text;
        const char* logged;
    };
    // In the window cases just one side is saved and the other reads as 0, which is why the
    // messages say "-5 x 0" and "0 x 2560".
    const Case cases[] = {
        {"Settings Music Volume", 7.5f, nullptr, "\"Settings Music Volume\" 7.5"},
        {"Settings Effects Volume", -1.0f, nullptr, "\"Settings Effects Volume\" -1"},
        {"Settings Mute", 3, nullptr, "\"Settings Mute\" 3 is neither 0 nor 1"},
        {"Settings Mute", 0, "yes", "\"Settings Mute\" \"yes\" is neither 0 nor 1"},
        {"Settings Music Volume", 0, "loud", "\"Settings Music Volume\" \"loud\" is not a volume"},
        {"Settings Window Width", -5, nullptr, "window size -5 x 0"},
        {"Settings Window Width", 0, "wide", "window size \"wide\" x 0"},
        {"Settings Window Height", 2560, nullptr, "window size 0 x 2560 is outside 800 x 600"},
        {"Settings Key Jump", 0, "<Keyboard>/nope", "\"<Keyboard>/nope\" is not a key"},
        {"Settings Key Flip", 0, "<Gamepad>/buttonSouth", "\"<Gamepad>/buttonSouth\" is not a key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // This start supplies the preferences to damage; the one after the write is the first to
        // read the damaged value.
        Start();
        if (c.text)
            prefs().SetString(c.key, c.text);
        else if (std::string(c.key).find("Volume") != std::string::npos)
            prefs().SetFloat(c.key, c.number);
        else
            prefs().SetInt(c.key, static_cast<int>(c.number));
        Start();
        GameSettings settings(*engine);
        // The same defaults are expected in each case, so a damaged value must fall back without
        // disturbing the other settings.
        EXPECT_EQ(settings.musicVolume(), 1.0f);
        EXPECT_EQ(settings.effectsVolume(), 1.0f);
        EXPECT_FALSE(settings.muted());
        EXPECT_EQ(settings.windowSize(), std::make_pair(1280, 720));
        // Key indexes 5 and 6 are jump and flip, the two keys that the cases damage.
        EXPECT_EQ(settings.key(5), "<Keyboard>/space");
        EXPECT_EQ(settings.key(6), "<Keyboard>/q");
        Click("Settings Button");  // the panel reads every setting again
        // A second settings object applies everything again, so the single log line cannot depend
        // on one object remembering what it has reported.
        GameSettings(*engine).ApplySaved();
        EXPECT_EQ(LinesWith(engine->log(), c.logged), 1);
        // Counts complaints about any saved setting, so the damaged value must not cause a second
        // one in other words.
        EXPECT_EQ(LinesWith(engine->log(), "Settings: saved"), 1);
        // The new engine has a log of its own. No complaint in it means the bad value on disk was
        // replaced and not just skipped while reading.
        Start();
        EXPECT_EQ(LinesWith(engine->log(), "Settings: saved"), 0) << "put back to its default";
        // The cases share one data folder, so it is cleared before the next value is damaged.
        prefs().DeleteAll();
    }
}

}  // namespace
}  // namespace rh::test
