#pragma once
#include <SDL.h>

#include <string>

#include "platform/core/Engine.h"

namespace rh::test {

// Real SDL keyboard events handed to the engine where the window's pump hands them (input,
// the fullscreen keys, then the UI), so a test presses keys as a player does, without a
// window.
class SdlKeys {
public:
    explicit SdlKeys(Engine& engine) : engine_(engine) {}

    // The event only; the next frame sees it.
    void Down(SDL_Scancode key, Uint16 mod = KMOD_NONE);
    void Up(SDL_Scancode key, Uint16 mod = KMOD_NONE);
    // Down, a frame, up, a frame.
    void Tap(SDL_Scancode key, Uint16 mod = KMOD_NONE);
    // What SDL sends while text input is on: the key of each character and its text.
    void Type(const std::string& ascii);
    void LoseFocus();

private:
    void Send(const SDL_Event& e);
    Engine& engine_;
};

}  // namespace rh::test
