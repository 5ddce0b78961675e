/*
 * Tests shader stages twice over: as assets read by the loader from small files in a temporary
 * root, and as part of a whole renderer started on a copy of the project's shaders with one stage
 * broken. Both write resources/Shaders under a root the engine is then pointed at. The second
 * needs a display and a GL window and skips itself without them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/ShaderSource.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the text is on disk and the file closed before the statement ends.
// An existing file is emptied first, which lets a copied stage be replaced.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Shader stages are assets: read strictly, with the target's version line in front.
TEST(ShaderAsset, ReadsTheStageAndPutsTheTargetsHeaderInFront) {
    test::TempDir dir;
    auto e = test::MakeEngine();
    e->assets().SetRoot(dir.str());
    ShaderSource::RegisterLoader(e->assets());
    const fs::path shaders = dir.path() / "resources" / "Shaders";
    Write(shaders / "Plain.vert.glsl", "void main() { gl_Position = vec4(0.0); }\n");
    Write(shaders / "Versioned.frag.glsl", "#version 100\nvoid main() {}\n");
    Write(shaders / "Empty.frag.glsl", "// nothing here\n");

    const auto* plain = e->assets().Load<ShaderSource>("Shaders/Plain.vert");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->ForTarget(),
              std::string(ShaderSource::Header()) + "void main() { gl_Position = vec4(0.0); }\n");
    const auto* versioned = e->assets().Load<ShaderSource>("Shaders/Versioned.frag");
    ASSERT_NE(versioned, nullptr);
    // The file's own "#version 100" must be gone: GLSL takes that directive only once, ahead of
    // everything else.
    EXPECT_EQ(versioned->ForTarget(), std::string(ShaderSource::Header()) + "void main() {}\n");

    std::string error;
    EXPECT_EQ(e->assets().Load<ShaderSource>("Shaders/Empty.frag", &error), nullptr);
    EXPECT_NE(error.find("Empty.frag.glsl: no main function"), std::string::npos) << error;
}

// The game's own shaders compile and link from the assets on the desktop's GL; one that does
// not is named in the error and leaves the game without a window rather than half drawing.
TEST(ShaderAsset, TheRendererCompilesTheStoredShadersAndNamesABrokenOne) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    Settings s;
    s.Set("headless", "0");
    s.Set("vsync", "0");
    auto good = test::MakeEngine(s);
    auto* render = good->System<RenderSystem>();
    ASSERT_NE(render, nullptr);
    // Without a window here, the headless check on the broken engine would pass for the wrong
    // reason.
    if (render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
    good.reset();

    test::TempDir dir;
    fs::create_directories(dir.path() / "resources");
    fs::copy(fs::path(ROADHOP_SOURCE_DIR) / "assets" / "resources" / "Shaders",
             dir.path() / "resources" / "Shaders", fs::copy_options::recursive);
    // This stage has a main function, so the loader accepts it and only the GLSL compiler rejects
    // it.
    Write(dir.path() / "resources" / "Shaders" / "Sky.frag.glsl",
          "void main() { fragColor = undeclared; }\n");
    s.Set("assets", dir.str());
    auto broken = test::MakeEngine(s);
    EXPECT_TRUE(broken->System<RenderSystem>()->headless());
    const std::string said = "No renderer: shader \"Sky\": shader: ";
    bool named = false;
    // rfind from position 0 matches only at the line's start.
    for (const auto& line : broken->log().Lines()) named |= line.text.rfind(said, 0) == 0;
    EXPECT_TRUE(named) << "no line starting: " << said;
}

}  // namespace
}  // namespace rh
