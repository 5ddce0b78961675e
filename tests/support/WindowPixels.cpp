// Apart from the tests: Xlib's macros (None, Bool, Status) clash with gtest's names.
#include "tests/support/WindowPixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace rh::test {

long ShownColour(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    // The Xlib SDL loaded: the tests link no X library of their own.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return -1;
    using GetImage =
        XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    auto getImage = reinterpret_cast<GetImage>(dlsym(xlib, "XGetImage"));
    dlclose(xlib);
    if (!getImage) return -1;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    XImage* image = getImage(info.info.x11.display, info.info.x11.window, w / 2, h / 2, 1, 1,
                             AllPlanes, ZPixmap);
    if (!image) return -1;
    const long pixel = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
#else
    (void)window;
    return -1;
#endif
}

}  // namespace rh::test
