/*
 * Drives a real SDL window through the engine and checks the outcome both on the engine's side and
 * by asking SDL. One test sends key events to switch fullscreen on and off; the other resizes the
 * window and reads its size back from the settings panel. Each builds its own engine from settings
 * and is skipped where no window can be had. After an input a few frames run before the result is
 * read, so that the engine can act on it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/SettingsMenu.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/render/WindowSizeRule.h"
#include "platform/ui/Text.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// F11 and Alt+Enter go fullscreen and come back to the window's own size, also without a
// window manager to put it back.
TEST(FullscreenToggle, F11AndAltEnterGoFullscreenAndBackToTheWindowedSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    Settings s;
    s.Set("headless", "0");
    s.Set("width", "1000");
    s.Set("height", "700");
    std::unique_ptr<Engine> engine = MakeEngine(s);
    auto* render = engine->System<RenderSystem>();
    if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
    SDL_Window* window = render->window()->sdlWindow();
    // The same struct serves for both events because SDL copies it into its queue. The release
    // completes the stroke, so the next call starts from a key that is up.
    auto press = [&](SDL_Keycode key, Uint16 mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        RunFrames(*engine, 3);
    };
    for (auto [key, mod] : {std::pair{SDLK_F11, KMOD_NONE}, std::pair{SDLK_RETURN, KMOD_LALT}}) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        press(key, Uint16(mod));
        EXPECT_TRUE(render->fullscreen());
        // This constant holds two bits, one of them SDL's plain fullscreen bit, so either kind
        // passes here, while the check after the second press needs both bits clear.
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
        press(key, Uint16(mod));
        EXPECT_FALSE(render->fullscreen());
        EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 1000);
        EXPECT_EQ(h, 700);
    }
}

// The window keeps to the one size rule however it is dragged, the settings show its own size
// (not the saved one), and it has its icon.
TEST(WindowSize, ResizedBelowTheRuleComesBackAndTheSettingsShowTheRealSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    Settings s;
    s.Set("headless", "0");
    s.Set("width", "1000");
    s.Set("height", "700");
    s.Set("embedded-port", FreeLoopbackPort());
    std::unique_ptr<Engine> engine = MakeEngine(s);
    auto* render = engine->System<RenderSystem>();
    if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
    EXPECT_EQ(LinesWith(engine->log(), "Window icon"), 0) << "the icon was read";
    SDL_Window* window = render->window()->sdlWindow();
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(window, &minW, &minH);
    EXPECT_EQ(minW, WindowSizeRule::kMinShort);
    EXPECT_EQ(minH, WindowSizeRule::kMinShort);
    // Five frames leave time for a correction; the outcome may be any size the rule allows.
    SDL_SetWindowSize(window, 520, 400);
    RunFrames(*engine, 5);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_TRUE(WindowSizeRule::Allows(w, h)) << w << " x " << h;

    // Differs from the saved 1000 x 700, so the caption below can match only if it follows the
    // window itself.
    SDL_SetWindowSize(window, 1100, 800);
    RunFrames(*engine, 3);
    ASSERT_TRUE(engine->LoadSceneNow(0));
    RunFrames(*engine, 2);
    engine->FindObjectOfType<SettingsMenu>()->Open();
    RunFrames(*engine, 1);
    GameObject* shown = engine->Find("Canvas/Safe Area/Settings Panel/Card/Window Button/Caption");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetComponent<Text>()->text, "1100 x 800");
}

}  // namespace
}  // namespace rh::test
