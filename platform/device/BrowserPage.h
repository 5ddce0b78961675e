#pragma once
#include <string>

#include "platform/ui/Rect.h"

namespace rh {

// What the browser build learns from its page: the screen's safe area (the page measures
// env(safe-area-inset-*) on an element of its own) and whether the browser is online; and
// opening an address beside the game.
class BrowserPage {
public:
    // The safe area of a drawing buffer of `width` x `height` pixels that shows the page's
    // canvas at `scale` pixels per layout pixel; lower-left origin, as Device gives it.
    static Rect SafeArea(int width, int height, double scale);
    static bool Online();
    static void OpenURL(const std::string& url);
};

}  // namespace rh
