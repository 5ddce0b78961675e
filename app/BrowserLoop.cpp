#include "app/BrowserLoop.h"

#include <emscripten.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {
struct LoopState {
    Engine* engine = nullptr;
    long frames = -1;
    long done = 0;
    double last = 0;
};
LoopState loop;  // the one page's one game, reached from the browser's callback

// The page hides its loading bar at the first frame and counts frames for the benchmark.
EM_JS(void, PageFrame, (double count, double ms), {
    if (typeof window === 'undefined') return;
    if (count == 1 && window.roadhopFirstFrame) window.roadhopFirstFrame();
    window.roadhopFrames = count;
    window.roadhopLastFrameMs = ms;
});

// After QUIT the page says the game has closed instead of keeping its last frame.
EM_JS(void, PageClosed, (), {
    if (typeof window !== 'undefined' && window.roadhopClosed) window.roadhopClosed();
});

void Frame() {
    const double now = emscripten_get_now();
    float dt = loop.done == 0 ? 1.0f / 60.0f : float((now - loop.last) / 1000.0);
    loop.last = now;
    loop.engine->RunFrame(dt);
    ++loop.done;
    PageFrame(double(loop.done), emscripten_get_now() - now);
    if (loop.engine->QuitRequested() || (loop.frames >= 0 && loop.done >= loop.frames)) {
        emscripten_cancel_main_loop();
        if (loop.engine->QuitRequested()) PageClosed();
    }
}

std::string answer;  // what the last question below returned, alive until the next one
}  // namespace

void BrowserLoop::Run(Engine& engine, long frames) {
    loop.engine = &engine;
    loop.frames = frames;
    // Never returns: the browser owns the stack from here on.
    emscripten_set_main_loop(Frame, 0, 1);
}

}  // namespace rh

// What a browser test asks the running game, as a player would read it off the screen: the
// scene shown, a text's words, a control's place on screen, where the car is. No game state is changed here.
extern "C" {

EMSCRIPTEN_KEEPALIVE int roadhop_scene() {
    return rh::loop.engine ? rh::loop.engine->scenes().ActiveSceneIndex() : -1;
}

EMSCRIPTEN_KEEPALIVE const char* roadhop_text(const char* path) {
    rh::answer.clear();
    if (!rh::loop.engine) return rh::answer.c_str();
    rh::GameObject* object = rh::loop.engine->Find(path);
    if (rh::Text* text = object ? object->GetComponent<rh::Text>() : nullptr)
        rh::answer = text->text;
    return rh::answer.c_str();
}

// "x y z": the world position of the first object with `tag` (where the player's car is);
// empty when there is none.
EMSCRIPTEN_KEEPALIVE const char* roadhop_position(const char* tag) {
    rh::answer.clear();
    if (!rh::loop.engine) return rh::answer.c_str();
    rh::GameObject* object = rh::loop.engine->FindWithTag(tag);
    if (!object) return rh::answer.c_str();
    const rh::Vector3 p = object->transform().position();
    rh::answer = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    return rh::answer.c_str();
}

// "x y w h" in drawing pixels, lower-left origin; empty for a missing or hidden object.
EMSCRIPTEN_KEEPALIVE const char* roadhop_rect(const char* path) {
    rh::answer.clear();
    if (!rh::loop.engine) return rh::answer.c_str();
    rh::GameObject* object = rh::loop.engine->Find(path);
    rh::RectTransform* rect = object ? object->GetComponent<rh::RectTransform>() : nullptr;
    if (!rect || !object->activeInHierarchy()) return rh::answer.c_str();
    const rh::Rect r = rect->screenRect();
    rh::answer = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) +
                 " " + std::to_string(r.height);
    return rh::answer.c_str();
}
}
