#pragma once
#include <functional>
#include <string>
#include <utility>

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
    // A window resized outside the size rule is put back inside it.
    bool PumpEvents(const std::function<void(const SDL_Event&)>& handle);
    // The picture in the title bar and task switcher: an RGBA PNG file. False with `error`.
    bool SetIcon(const std::string& pngFile, std::string& error);
    // Swaps the calling thread's context's picture onto the window.
    void Swap();
    // A second context on the window that shares the first one's objects (buffers,
    // renderbuffers, fences), for a thread that shows frames; the first stays current on the
    // calling thread. Null with `error` when the driver cannot make one.
    void* CreateSharedContext(std::string& error);
    // Makes `context` (one of this window's) current on the calling thread; null releases it.
    bool MakeCurrent(void* context);
    static void DeleteContext(void* context);

    // Leaving fullscreen puts the window back at its windowed size (without a window
    // manager nobody else would).
    void SetFullscreen(bool on);
    bool fullscreen() const;
    void ToggleFullscreen() { SetFullscreen(!fullscreen()); }
    // The windowed size; while fullscreen it is kept for the way back.
    void SetWindowedSize(int width, int height);
    // For the context current on the calling thread.
    void SetVsync(bool on);
    // The size the player sees in the settings: the window's own, or while fullscreen the one
    // it goes back to.
    std::pair<int, int> windowedSize() const;
    // Whether a window of this size fits the display's usable area (taskbars excluded).
    bool FitsDisplay(int width, int height) const;
    // Times the window lost the keyboard focus (another window was chosen).
    int focusLosses() const { return focusLosses_; }
    // Drawable size in pixels (may differ from the window size on high-density screens).
    int width() const;
    int height() const;
    SDL_Window* sdlWindow() const { return window_; }

private:
    void KeepToRule();
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
    int windowedWidth_ = 0, windowedHeight_ = 0;
    int focusLosses_ = 0;
};

}  // namespace rh
