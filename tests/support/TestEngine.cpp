/*
 * Builds game engines for tests and steps them by hand. MakeEngine fills in the settings a test
 * left out and passes them to CreateGameEngine; TapControl then feeds scripted input through
 * RunFrames, and FocusedButton and LinesWith read back what came of it. Scratch folders come from
 * TempDir, whose names join the process id and a shared counter, so several can exist side by
 * side.
 */
#include "tests/support/TestEngine.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/GameSetup.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiFocus.h"
#include "platform/ui/UiSystem.h"

namespace rh::test {

namespace {
// A test's own asset folder reads the keys and pad as the game stores them, unless it brings a
// definition of its own.
void ProvideStoredInput(const std::string& assets) {
    const std::string definition = "resources/Input/PlayerControls.inputactions";
    const std::filesystem::path target = std::filesystem::path(assets) / definition;
    std::error_code ignored;
    if (std::filesystem::exists(target, ignored)) return;
    // A failure here or in the copy is ignored, and MakeEngine goes on to build the engine.
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::filesystem::copy_file(std::string(ROADHOP_SOURCE_DIR) + "/assets/" + definition, target,
                               ignored);
}
}  // namespace

Settings WindowSettings(int width, int height) {
    Settings s;
    // Has to be set outright: MakeEngine turns headless on when the key is absent.
    s.Set("headless", "0");
    s.Set("vsync", "0");
    s.Set("width", std::to_string(width));
    s.Set("height", std::to_string(height));
    return s;
}

std::unique_ptr<Engine> MakeEngine(Settings settings) {
    // Tests never touch the player's own saved progress.
    static std::vector<std::unique_ptr<TempDir>> dataDirs;
    // The static list owns the folder until the process ends, so the returned engine can go on
    // saving there.
    if (!settings.Has("data-dir")) {
        dataDirs.push_back(std::make_unique<TempDir>());
        settings.Set("data-dir", dataDirs.back()->str());
    }
    if (!settings.Has("headless")) settings.Set("headless", "1");
    if (!settings.Has("quiet")) settings.Set("quiet", "1");
    if (settings.Has("assets")) ProvideStoredInput(settings.Get("assets"));
    return CreateGameEngine(settings);
}

int LinesWith(const Log& log, const std::string& part) {
    int n = 0;
    // A line counts once however often it holds the text.
    for (const auto& line : log.Lines())
        if (line.text.find(part) != std::string::npos) ++n;
    return n;
}

void TapControl(Engine& engine, const std::string& path) {
    ScriptedInput& input = engine.System<InputSystem>()->scripted();
    // The frame between press and release lets the game see the control held; the second frame
    // lets it see the release.
    input.Press(path);
    RunFrames(engine, 1);
    input.Release(path);
    RunFrames(engine, 1);
}

std::string FocusedButton(Engine& engine) {
    Selectable* s = engine.System<UiSystem>()->keyFocus().focused();
    return s ? s->gameObject().name : "(none)";
}

std::string FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    // The port stays zero, so bind lets the kernel pick a free one and getsockname writes it back
    // into addr, in network byte order.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return std::to_string(ntohs(addr.sin_port));
}

void RunFrames(Engine& engine, int n, float dt) {
    for (int i = 0; i < n; ++i) engine.RunFrame(dt);
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("roadhop-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // A crashed run with the same process id may have left this folder behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    // Unlike the removal above, this throws on failure, so a test stops here rather than run
    // without its folder.
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error code the removal reports failure instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& text) const {
    auto file = path_ / relative;
    // The stream creates no folders itself, so those named in the relative path must exist first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace rh::test
