/*
 * Builds SDL events by hand and passes them straight to the RenderSystem's HandleEvent. Down and
 * Up only deliver the event, so the caller has to run a frame, while Tap, Type and LoseFocus run
 * their own frames between and after their events.
 */
#include "tests/support/SdlKeys.h"

#include <cctype>
#include <cstring>

#include "platform/render/RenderSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

namespace {
SDL_Keycode KeycodeOf(SDL_Scancode key) {
    // Both SDL ranges run in alphabetical order, so the offset carries over: D is 3 past A and
    // gives SDLK_a + 3, which is SDLK_d.
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return SDLK_a + (key - SDL_SCANCODE_A);
    switch (key) {
        case SDL_SCANCODE_RETURN:
            return SDLK_RETURN;
        case SDL_SCANCODE_ESCAPE:
            return SDLK_ESCAPE;
        case SDL_SCANCODE_TAB:
            return SDLK_TAB;
        case SDL_SCANCODE_UP:
            return SDLK_UP;
        case SDL_SCANCODE_DOWN:
            return SDLK_DOWN;
        case SDL_SCANCODE_LEFT:
            return SDLK_LEFT;
        case SDL_SCANCODE_RIGHT:
            return SDLK_RIGHT;
        case SDL_SCANCODE_LALT:
            return SDLK_LALT;
        case SDL_SCANCODE_LSHIFT:
            return SDLK_LSHIFT;
        case SDL_SCANCODE_BACKSPACE:
            return SDLK_BACKSPACE;
        // A key not listed still carries its scancode; only its keycode is unknown.
        default:
            return SDLK_UNKNOWN;
    }
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode key, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = KeycodeOf(key);
    e.key.keysym.mod = mod;
    return e;
}
}  // namespace

void SdlKeys::Send(const SDL_Event& e) {
    engine_.System<RenderSystem>()->HandleEvent(e);
}

void SdlKeys::Down(SDL_Scancode key, Uint16 mod) {
    Send(KeyEvent(SDL_KEYDOWN, key, mod));
}

void SdlKeys::Up(SDL_Scancode key, Uint16 mod) {
    Send(KeyEvent(SDL_KEYUP, key, mod));
}

void SdlKeys::Tap(SDL_Scancode key, Uint16 mod) {
    Down(key, mod);
    RunFrames(engine_, 1);
    Up(key, mod);
    RunFrames(engine_, 1);
}

void SdlKeys::Type(const std::string& ascii) {
    for (char c : ascii) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        // Both 'b' and 'B' are 1 past 'a' once lowered and press the B key, without a shift
        // modifier. Digits, spaces and punctuation press no key and send their text alone.
        const auto key =
            letter ? static_cast<SDL_Scancode>(SDL_SCANCODE_A +
                                               (std::tolower(static_cast<unsigned char>(c)) - 'a'))
                   : SDL_SCANCODE_UNKNOWN;
        if (letter) Down(key);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        // The zeroed event supplies the terminator. One byte goes out per event, so a multi-byte
        // character would be split.
        text.text.text[0] = c;
        Send(text);
        RunFrames(engine_, 1);
        if (letter) Up(key);
        RunFrames(engine_, 1);
    }
}

void SdlKeys::LoseFocus() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Send(e);
    RunFrames(engine_, 1);
}

}  // namespace rh::test
