#include "platform/render/Window.h"

#include <SDL.h>
#include <stb_image.h>

#include <memory>

#include "platform/render/WindowSizeRule.h"

#ifdef __EMSCRIPTEN__
#include "platform/render/BrowserCanvas.h"
#endif

namespace rh {

Window::~Window() {
    // Teardown runs in reverse order of creation: the context, its window, then the video
    // subsystem.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Open(const std::string& title, int width, int height, bool fullscreen, bool vsync,
                  std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    ownsVideo_ = true;
#ifdef __EMSCRIPTEN__
    // WebGL 2; the canvas's size is the page's, so the asked size is only a fallback.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    BrowserCanvas::DrawingSize(width, height);
    Uint32 flags = SDL_WINDOW_OPENGL;
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) {
        error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
#ifdef __EMSCRIPTEN__
    // The browser's frame callback paces the frames; there is no swap interval to set.
    (void)vsync;
    BrowserCanvas::Follow(window_);
#else
    // SDL can hold only one minimum; the long side's is kept on resize.
    SDL_SetWindowMinimumSize(window_, WindowSizeRule::kMinShort, WindowSizeRule::kMinShort);
    SetVsync(vsync);
#endif
    windowedWidth_ = width;
    windowedHeight_ = height;
    // Text input is switched on only while an input field has focus.
    SDL_StopTextInput();
    if (fullscreen) SetFullscreen(true);
    return true;
}

bool Window::PumpEvents(const std::function<void(const SDL_Event&)>& handle) {
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ++focusLosses_;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            KeepToRule();
        handle(e);
    }
    return open;
}

void Window::KeepToRule() {
#ifdef __EMSCRIPTEN__
    return;  // a phone's screen is what it is: the canvas takes the page's size
#endif
    if (!window_ || fullscreen_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (WindowSizeRule::Allows(w, h)) return;
    auto [cw, ch] = WindowSizeRule::Clamp(w, h);
    SDL_SetWindowSize(window_, cw, ch);
}

bool Window::SetIcon(const std::string& pngFile, std::string& error) {
    if (!window_) return false;
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(pngFile.c_str(), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels) {
        error = pngFile + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
        return false;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = pngFile + ": " + SDL_GetError();
        return false;
    }
    SDL_SetWindowIcon(window_, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
    return true;
}

std::pair<int, int> Window::windowedSize() const {
    if (!window_) return {0, 0};
    if (fullscreen_) return {windowedWidth_, windowedHeight_};
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

bool Window::FitsDisplay(int width, int height) const {
    if (!window_) return true;
    SDL_Rect usable{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return true;
    return width <= usable.w && height <= usable.h;
}

void Window::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void* Window::CreateSharedContext(std::string& error) {
#ifdef __EMSCRIPTEN__
    error = "the browser has one context per canvas";
    return nullptr;
#else
    if (!window_) {
        error = "no window";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(window_);  // current from here
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!shared) error = std::string("shared OpenGL context: ") + SDL_GetError();
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    return shared;
#endif
}

bool Window::MakeCurrent(void* context) {
    return window_ && SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context)) == 0;
}

void Window::DeleteContext(void* context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void Window::SetFullscreen(bool on) {
    if (!window_) return;
#ifdef __EMSCRIPTEN__
    // The page itself goes fullscreen, at once: SDL's request would wait for the next input
    // event, and a click that asks is followed by none. The canvas follows the page's size.
    BrowserCanvas::SetFullscreen(on);
    fullscreen_ = on;
    return;
#endif
    if (on && !fullscreen_) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen_ = on;
    if (!on && windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
}

bool Window::fullscreen() const {
#ifdef __EMSCRIPTEN__
    // The player may have left it with the browser's own Escape.
    if (window_) return BrowserCanvas::Fullscreen();
#endif
    return fullscreen_;
}

void Window::SetWindowedSize(int width, int height) {
#ifdef __EMSCRIPTEN__
    (void)width;
    (void)height;
    return;  // the page sizes the canvas
#endif
    windowedWidth_ = width;
    windowedHeight_ = height;
    if (window_ && !fullscreen_) SDL_SetWindowSize(window_, width, height);
}

void Window::SetVsync(bool on) {
#ifdef __EMSCRIPTEN__
    (void)on;
    return;
#endif
    // Adaptive vsync where the driver has it, else plain vsync.
    if (on && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!on) SDL_GL_SetSwapInterval(0);
}

int Window::width() const {
    int w = 0, h = 0;
    // Measured in drawable pixels, as the GL viewport needs, which can differ from window units; 0
    // without a window.
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

}  // namespace rh
