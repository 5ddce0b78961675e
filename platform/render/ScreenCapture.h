#pragma once
#include <string>

namespace rh {

class Engine;

// Screen capture to a PNG file: the next frame is drawn again at superSize times the window's
// resolution and written on a worker thread. A relative path goes under the "screenshot-dir"
// setting (the working folder when unset). Without a window nothing can be drawn: the
// capture is logged as skipped.
class ScreenCapture {
public:
    static void CaptureScreenshot(Engine& engine, const std::string& path, int superSize = 1);
    // Where a capture of `path` lands.
    static std::string ResolvePath(Engine& engine, const std::string& path);
};

}  // namespace rh
