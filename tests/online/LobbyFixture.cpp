/*
 * Sets up a temporary game folder, a room server and headless engines, and drives them in lockstep
 * from the test thread. Each device frame follows a server poll, so a test advances by frames and
 * needs no server thread. Devices can be added, and the server stopped and restarted, in the
 * middle of a test.
 */
#include "tests/online/LobbyFixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ads/AdvertSystem.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace rh::test {

namespace fs = std::filesystem;

void LobbyFixture::SetUp() {
    const fs::path real = fs::path(ROADHOP_SOURCE_DIR) / "assets";
    fs::create_directories(assets.path() / "scenes");
    // Links keep the real menu scene and resources in use, while scenes 1 and 2 are written to the
    // temporary folder and leave the source tree untouched.
    fs::create_directory_symlink(real / "resources", assets.path() / "resources");
    fs::create_symlink(real / "scenes/0.json", assets.path() / "scenes/0.json");
    assets.Write("scenes/1.json", R"({"objects": [{"name": "Offline Level"}]})");
    assets.Write("scenes/2.json", R"({"objects": [{"name": "Online Match"}]})");
    StartServer();
}

void LobbyFixture::TearDown() {
    // The devices own the advert providers, so the raw pointers in `adverts` dangle from here
    // until the next line.
    devices.clear();
    adverts.clear();
    StopServer();
}

void LobbyFixture::StartServer(int maxRooms) {
    ServerOptions options;
    options.maxRooms = maxRooms;
    options.port = port;  // 0 the first time; the same port again after a stop
    options.logLevel = ServerLogLevel::Error;
    server = std::make_unique<RoomServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    port = server->port();
}

void LobbyFixture::StopServer() {
    if (server) server->Stop();
    server.reset();
}

Engine& LobbyFixture::AddDevice(const std::string& name, Settings settings) {
    settings.Set("assets", assets.str());
    if (!settings.Has("server")) settings.Set("server", "127.0.0.1:" + std::to_string(port));
    // Nothing answers there: the lobby tests do not depend on the remote configuration.
    if (!settings.Has("config-url")) settings.Set("config-url", "http://127.0.0.1:1/config");
    auto engine = MakeEngine(settings);
    auto provider = std::make_unique<ScriptedAdvertProvider>();
    // The pointer is taken before ownership moves on; pushing in step with `devices` lets Ads()
    // use the same index.
    adverts.push_back(provider.get());
    engine->System<AdvertSystem>()->SetProvider(std::move(provider));
    // Stored before the scene loads, because the lobby decides from it whether to ask for a
    // nickname.
    if (!name.empty()) engine->System<PlayerPrefs>()->SetString("name", name);
    EXPECT_TRUE(engine->LoadSceneNow(0));
    devices.push_back(std::move(engine));
    if (server) server->Poll(0);
    devices.back()->RunFrame(kFrame);  // the lobby starts and connects
    return *devices.back();
}

void LobbyFixture::Frame() {
    for (auto& d : devices) {
        if (server) server->Poll(0);
        d->RunFrame(kFrame);
    }
}

bool LobbyFixture::FramesUntil(const std::function<bool()>& done, int maxFrames) {
    // `done` is checked before each frame and once more at the end. The default 4000 frames are
    // 250 s of play time at 1/16 s each.
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Frame();
        // Lets loopback traffic and the fetch worker move; frames, not seconds, bound the wait.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

void LobbyFixture::Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
}

OnlineMenuManager& LobbyFixture::Lobby(Engine& e) {
    return *e.FindObjectOfType<OnlineMenuManager>();
}

std::string LobbyFixture::Status(Engine& e) {
    const auto* lobby = e.FindObjectOfType<OnlineMenuManager>();
    // A device that has left the menu has no lobby; the text returned then matches no status a
    // test waits for.
    return lobby ? lobby->onlineTxt->text
                 : "(no lobby: scene " + std::to_string(e.scenes().ActiveSceneIndex()) + ")";
}

bool LobbyFixture::Active(Engine& e, const std::string& path) {
    return e.Find(path) != nullptr;
}

void LobbyFixture::Click(Engine& e, const std::string& path) {
    GameObject* go = e.Find(path);
    ASSERT_NE(go, nullptr) << path;
    go->GetComponent<Button>()->Click();
}

}  // namespace rh::test
