#include "tests/support/OnlineDrive.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "online/OnlineMenuManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"

namespace rh {

namespace {

using Clock = std::chrono::steady_clock;

// The lobby of the main menu, as a player uses it: once it is connected, press quick match.
class Lobby {
public:
    explicit Lobby(Engine& engine) : engine_(engine) {}
    bool present() const { return engine_.FindObjectOfType<OnlineMenuManager>() != nullptr; }
    void Step() {
        OnlineMenuManager* menu = engine_.FindObjectOfType<OnlineMenuManager>();
        if (pressed_ || !menu || !menu->isConnected) return;
        menu->QuickMatch();
        pressed_ = true;
    }

private:
    Engine& engine_;
    bool pressed_ = false;
};

}  // namespace

std::string OnlineDriveResult::Line() const {
    return "start=" + std::to_string(startBalance) + " balance=" + std::to_string(balance) +
           " menu=" + (backInMenu ? "yes" : "no");
}

OnlineDriveResult DriveOnline(const OnlineDriveOptions& options) {
    Settings settings;
    if (!options.dataDir.empty()) settings.Set("data-dir", options.dataDir);
    if (!options.server.empty()) settings.Set("server", options.server);
    if (options.verbose) {
        settings.Set("quiet", "0");
        settings.Set("verbose", "1");
    }
    settings.Set("headless", options.window ? "0" : "1");
    if (!options.script.empty()) settings.Set("script", options.script);
    // No adverts and no remote configuration from outside: a test run stays on this machine.
    settings.Set("ads-provider", "none");
    settings.Set("config-url", "http://127.0.0.1:1/config");
    auto engine = test::MakeEngine(settings);
    auto* prefs = engine->System<PlayerPrefs>();
    prefs->SetString("name", options.name);
    prefs->SetInt("Car", options.car);
    auto* net = engine->System<NetClient>();

    OnlineDriveResult result;
    if (!engine->LoadSceneNow(0) || !net) {
        result.race.error = "the menu did not load";
        return result;
    }
    result.startBalance = prefs->GetInt("Coin");
    Lobby lobby(*engine);
    if (!lobby.present()) {
        result.race.error = "the menu has no lobby";
        return result;
    }
    TestDriver driver(*engine);
    driver.Park(options.park);
    auto& scenes = engine->scenes();
    const auto start = Clock::now();
    auto last = start;
    double raceStart = -1.0, endedAt = -1.0;
    bool sawMatch = false, left = false;
    double nextTrace = 0.0;
    while (!engine->QuitRequested()) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > options.timeoutSeconds) {
            result.race.error = "the match did not end in time";
            break;
        }
        const bool inMatch = scenes.ActiveSceneIndex() == 2;
        if (!sawMatch) lobby.Step();
        if (inMatch && !sawMatch) {
            sawMatch = true;
            raceStart = engine->time().time;
        }
        // Leave a little into the match, while the race is still seconds away: leaving at
        // once could beat the other device into the match, which then finds itself alone.
        if (sawMatch && options.leaveBeforeStart && !left &&
            engine->time().time - raceStart >= 2.0) {
            net->LeaveRoom();
            scenes.LoadScene(0);
            left = true;
        }
        if (inMatch) driver.Step();
        if (endedAt < 0.0 && driver.finished()) {
            endedAt = engine->time().time;
            result.race.placed = driver.coins();
            for (GameObject* coin : engine->FindGameObjectsWithTag("Coin"))
                result.race.placed += !coin->IsDestroying();
        }
        if (sawMatch && !inMatch && scenes.ActiveSceneIndex() == 0) {
            result.backInMenu = true;
            break;
        }
        // The other player is on the real clock, so this one keeps to it too: a frame takes at
        // least the frame time, and a slow one covers the time it really took.
        std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(options.frameTime)));
        const auto now = Clock::now();
        const float dt = std::min(std::chrono::duration<float>(now - last).count(), 0.1f);
        last = now;
        engine->RunFrame(dt);
        if (options.trace && engine->time().time >= nextTrace) {
            options.trace(driver.Describe());
            nextTrace += 1.0;
        }
    }
    result.race.won = driver.won();
    result.race.coins = driver.coins();
    result.race.resets = driver.resets();
    result.race.seconds = endedAt >= 0.0 && raceStart >= 0.0 ? endedAt - raceStart : 0.0;
    result.balance = prefs->GetInt("Coin");
    return result;
}

}  // namespace rh
