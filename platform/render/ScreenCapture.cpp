/*
 * Turns a capture request into a target file name and hands it to the render system; no drawing
 * happens here. An empty name stops with an error before it is resolved, and a missing render
 * system ends in a warning that still names the file.
 */
#include "platform/render/ScreenCapture.h"

#include <filesystem>

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"

namespace rh {

std::string ScreenCapture::ResolvePath(Engine& engine, const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_absolute()) return p.string();
    std::string dir = engine.settings().Get("screenshot-dir", "");
    if (dir.empty()) return std::filesystem::absolute(p).string();
    // A relative setting stays relative: "shots" and "a.png" still depend on the working folder.
    return (std::filesystem::path(dir) / p).string();
}

void ScreenCapture::CaptureScreenshot(Engine& engine, const std::string& path, int superSize) {
    if (path.empty()) {
        engine.log().Error("Screen capture: no file name given");
        return;
    }
    std::string file = ResolvePath(engine, path);
    auto* render = engine.System<RenderSystem>();
    if (!render) {
        engine.log().Warning("Screen capture skipped (no renderer): " + file);
        return;
    }
    render->RequestCapture(file, superSize);
}

}  // namespace rh
