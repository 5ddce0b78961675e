#pragma once
#include <string>

struct SDL_Window;

namespace rh {

// The page's canvas in the browser build. The page's style makes it fill the viewport; its
// drawing buffer is that size times the device pixel ratio, capped, so a phone's 3x screen
// does not cost nine times the pixels of its layout. It follows rotation and resizing.
class BrowserCanvas {
public:
    static constexpr double kMaxPixelRatio = 2.0;
    static constexpr double kMaxPixels = 1920.0 * 1080.0;

    // The drawing size for the canvas's present layout size.
    static void DrawingSize(int& width, int& height);
    // Drawing pixels per layout (CSS) pixel.
    static double Scale();
    // The drawing buffer has the screen's own pixels (the ratio was not capped): the page then
    // shows it unfiltered.
    static bool OnePixelPerPixel();
    // Resizes `window` whenever the viewport changes.
    static void Follow(SDL_Window* window);
    // Offers a file the canvas's capture wrote (in the browser's file system) as a download
    // named after it.
    static void Download(const std::string& path);
    // Asks the browser to show the whole page fullscreen, or to leave it. A browser grants it
    // only shortly after a click, touch or key of the player's, which the frame that handles
    // that input still is.
    static void SetFullscreen(bool on);
    static bool Fullscreen();
};

}  // namespace rh
