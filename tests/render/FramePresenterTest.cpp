#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/Camera.h"
#include "platform/render/FramePresenter.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "tests/support/TestEngine.h"
#include "tests/support/WindowPixels.h"

namespace rh::test {
namespace {

// Under a software rasteriser a thread of its own shows the frames: each one drawn reaches the
// window, the latest last, and the game's thread never swaps. With the thread switched off the
// game's thread shows them, a frame later.
TEST(FramePresenter, EveryFrameDrawnIsShownOnTheWindowTheLatestLast) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    struct Case {
        const char* presentThread;
        bool ownThread;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(std::string("present-thread ") + c.presentThread);
        Settings s = test::WindowSettings(800, 600);
        s.Set("present-thread", c.presentThread);
        std::unique_ptr<Engine> engine = MakeEngine(s);
        auto* render = engine->System<RenderSystem>();
        if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
        Camera* cam = engine->CreateGameObject("Main Camera")->AddComponent<Camera>();
        cam->drawSky = false;
        SDL_Window* window = render->window()->sdlWindow();
        // A graphics card's driver keeps the swap on the game's thread.
        const bool ownThread = c.ownThread && FramePresenter::SoftwareRasteriser();
        const struct {
            Color colour;
            long shown;
        } steps[] = {{{1, 0, 0, 1}, 0xFF0000}, {{0, 0, 1, 1}, 0x0000FF}, {{0, 1, 0, 1}, 0x00FF00}};
        // Other tests' windows may cover this one for a while (one X server, no window
        // manager): it is raised and shown again a bounded number of times until seen.
        constexpr int kTries = 50;
        int frames = 0;
        for (const auto& step : steps) {
            cam->backgroundColor = step.colour;
            long shown = -1;
            for (int t = 0; t < kTries && shown != step.shown; ++t) {
                SDL_RaiseWindow(window);
                RunFrames(*engine, 3);
                frames += 3;
                // The game's own thread shows a frame when it draws the next one.
                if (!ownThread) RunFrames(*engine, 1);
                render->FinishShowing();
                SDL_Delay(20);  // the X server takes the copy in its own time
                shown = ShownColour(window);
                if (shown < 0) GTEST_SKIP() << "the window's pixels cannot be read from X";
            }
            EXPECT_EQ(shown, step.shown);
        }
        EXPECT_EQ(render->framesShown(), ownThread ? frames : 0);
    }
}

}  // namespace
}  // namespace rh::test
