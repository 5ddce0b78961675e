// roadhop-match-shots [--out DIR]
// Pictures of the online match for the docs, in a window: one player alone in a room on a
// room server inside this process plays scene 2 as a car would tell the hub (start, three
// coins, the win place), and the result panel is captured during the wait before the menu.
// A second round loses the connection mid-race instead of winning.
#include <filesystem>
#include <iostream>
#include <string>

#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineSpawnManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/RenderSystem.h"
#include "server/RoomServer.h"
#include "tests/support/TestEngine.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

int Fail(const std::string& why) {
    std::cerr << "roadhop-match-shots: " << why << "\n";
    return 1;
}

// One match: the race picture (when `racing` names a file), then the result picture.
// What an accepted win does on this device. No car drives in this room of one, and a win
// claimed where no car is to be seen at the win place is refused, so the shot raises it here.
void ShowWin(rh::Engine& engine, rh::OnlineEventManager& hub) {
    hub.finishGame.Invoke(rh::OnlineGameManager::kWon);
    if (auto* messages = engine.FindObjectOfType<rh::OnlineGameManager>()) messages->CloseUI();
}

int Play(rh::RoomServer& server, const std::string& racing, const std::string& result,
         bool dropConnection) {
    rh::Settings settings;
    settings.Set("headless", "0");
    auto engine = rh::test::MakeEngine(settings);
    auto& prefs = *engine->System<rh::PlayerPrefs>();
    prefs.SetString("name", "Ann");
    prefs.SetInt("Coin", 100);
    rh::NetClient& net = *engine->System<rh::NetClient>();
    auto frame = [&] {
        server.Poll(0);
        engine->RunFrame(kFrame);
    };
    auto framesUntil = [&](auto done) {
        for (int i = 0; i < 600 && !done(); ++i) frame();
        return done();
    };
    auto framesFor = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) frame();
    };

    rh::NetSettings where;
    where.address = "127.0.0.1";
    where.port = server.port();
    net.Connect(where);
    if (!framesUntil([&] { return net.IsConnected(); })) return Fail("no connection");
    net.CreateRoom();
    if (!framesUntil([&] { return net.InRoom(); })) return Fail("no room");
    net.SetAutomaticallySyncScene(true);
    net.LoadLevel(2);
    if (!framesUntil([&] { return engine->scenes().ActiveSceneIndex() == 2; }))
        return Fail("scene 2 did not load");
    frame();
    auto* hub = engine->FindObjectOfType<rh::OnlineEventManager>();
    if (!hub) return Fail("scene 2 has no hub");
    auto* render = engine->System<rh::RenderSystem>();

    // What the spawner does once both cars are there (no car spawns in this room of one).
    hub->startGame.Invoke();
    if (auto* spawner = engine->FindObjectOfType<rh::OnlineSpawnManager>())
        spawner->isStarted = true;
    framesFor(2.0f);
    for (int i = 0; i < 3; ++i) hub->AddScoreEvent.Invoke();
    framesFor(0.5f);
    if (!racing.empty()) {
        render->RequestCapture(racing, 1);
        frame();
    }
    if (dropConnection)
        net.Disconnect();
    else
        ShowWin(*engine, *hub);
    framesFor(1.5f);
    render->RequestCapture(result, 1);
    frame();
    render->FinishCaptures();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "docs";
    const char* usage =
        "usage: roadhop-match-shots [--out DIR | --out=DIR]  (pictures into DIR, default docs)\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg.rfind("--out=", 0) == 0 && arg.size() > 6) {
            out = arg.substr(6);
        } else {
            std::cerr << "roadhop-match-shots: unknown or incomplete option \"" << arg
                      << "\" (roadhop-match-shots --help lists the options)\n";
            return 2;
        }
    }
    out = std::filesystem::absolute(out).string();

    rh::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    rh::RoomServer server(options);
    std::string error;
    if (!server.Start(error)) return Fail(error);
    if (int rc = Play(server, out + "/match-racing.png", out + "/match-result.png", false))
        return rc;
    return Play(server, "", out + "/match-connection-lost.png", true);
}
