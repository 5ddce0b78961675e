#pragma once
#include <string>

#include "platform/ui/Rect.h"

namespace rh {

// What the browser build learns from its page: the screen's safe area (the page measures
// env(safe-area-inset-*) on an element of its own), whether the browser is online, and
// handing a file to the player as a download; and the page's fullscreen.
class BrowserPage {
public:
    // The safe area of a drawing buffer of `width` x `height` pixels that shows the page's
    // canvas at `scale` pixels per layout pixel; lower-left origin, as Device gives it.
    static Rect SafeArea(int width, int height, double scale);
    static bool Online();
    // Offers the file at `path` (in the browser's file system) as a download named after it.
    static void Download(const std::string& path);
    static void OpenURL(const std::string& url);
    // Asks the browser to show the whole page fullscreen, or to leave it. A browser grants it
    // only shortly after a click, touch or key of the player's, which the frame that handles
    // that input still is.
    static void SetFullscreen(bool on);
    static bool Fullscreen();
};

}  // namespace rh
