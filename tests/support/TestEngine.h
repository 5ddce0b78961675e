#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Settings.h"

namespace rh::test {

// A headless engine with every component class registered, saving into a fresh scratch
// folder unless "data-dir" is given; the log is kept, not echoed. An "assets" folder of the
// test's own gets the game's stored input definition unless it has one.
std::unique_ptr<Engine> MakeEngine(Settings settings = {});
// Settings for an engine with a window of that size that draws as fast as it can.
Settings WindowSettings(int width, int height);
// Log lines holding `part` anywhere (Log::Count matches whole lines).
int LinesWith(const Log& log, const std::string& part);
// A loopback UDP port nobody holds now, for the embedded server of a test that loads the
// real menu (whose lobby would otherwise start one on the default port).
std::string FreeLoopbackPort();
// Runs `n` frames of `dt` seconds.
void RunFrames(Engine& engine, int n, float dt = 1.0f / 60.0f);
// Presses a scripted control for one frame and lets it go for the next.
void TapControl(Engine& engine, const std::string& path);
// The name of the button holding the key focus, "(none)" when none does.
std::string FocusedButton(Engine& engine);

// A scratch folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    void Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path path_;
};

}  // namespace rh::test
