#pragma once
#include <functional>
#include <string>

#include "platform/core/Math.h"

union SDL_Event;
struct SDL_Window;

namespace rh {

// The game's one SDL window with an OpenGL 3.3 core context: resizable, vsync when the
// driver allows, fullscreen on request (desktop resolution).
class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False with `error` when SDL has no display or no GL 3.3 context can be made.
    bool Open(const std::string& title, int width, int height, bool fullscreen, bool vsync,
              std::string& error);
    bool isOpen() const { return window_ != nullptr; }

    // Calls `handle` for every pending SDL event; returns false once the window was closed.
    bool PumpEvents(const std::function<void(const SDL_Event&)>& handle);
    void Swap();

    // Leaving fullscreen puts the window back at its windowed size (without a window
    // manager nobody else would).
    void SetFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    // The windowed size; while fullscreen it is kept for the way back.
    void SetWindowedSize(int width, int height);
    void SetVsync(bool on);
    // Drawable size in pixels (may differ from the window size on high-density screens).
    int width() const;
    int height() const;
    SDL_Window* sdlWindow() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
    int windowedWidth_ = 0, windowedHeight_ = 0;
};

}  // namespace rh
