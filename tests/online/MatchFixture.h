#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "server/RoomServer.h"
#include "tests/support/TestEngine.h"

namespace rh {

class NetClient;
class OnlineEventManager;
class OnlineGameManager;
class OnlineScoreManager;
class OnlineSpawnManager;

namespace onlinetest {

// Which of the match's components the test scene holds (the hub and the message layer always).
struct SceneParts {
    bool spawner = true;
};

// A device of the test: its engine and what its hub raised, for assertions.
struct Device {
    std::unique_ptr<Engine> engine;
    std::vector<int> finishes;
    int startGames = 0;
    int timeOvers = 0;
};

// A room server on a free loopback port and two game engines in one process, on a small
// scene 2 of their own (hub, message layer, spawner, score, emojis, a coin, a rotator) with a
// test car under "Cars/Online/1" and "Cars/Online/3".
class Match : public ::testing::Test {
protected:
    void SetUp() override;

    void WriteScene(SceneParts parts = {});
    // A device with its own save: nickname, car and coin balance.
    Device& AddDevice(const std::string& name, int car = 0, int coins = 0);

    static NetClient& Net(Device& d);
    static OnlineEventManager& Hub(Device& d);
    static OnlineGameManager& Messages(Device& d);
    static OnlineScoreManager& Score(Device& d);
    static OnlineSpawnManager& Spawner(Device& d);
    static std::string TextAt(Device& d, const std::string& path);
    static int Scene(Device& d) { return d.engine->scenes().ActiveSceneIndex(); }

    // One frame on every device, the server polled in between.
    void Frame(float dt = 1.0f / 60.0f);
    // Frames until `done`; false if it has not happened after a generous real-time limit.
    bool FramesUntil(const std::function<bool()>& done);
    // Frames for `seconds` of game time.
    void FramesFor(float seconds);

    void Connect(Device& d);
    // The first device makes a room, the second joins it.
    void InOneRoom();
    // The master loads scene 2 room-wide and both devices run its first frame; the hubs'
    // notifications are recorded from then on.
    void EnterMatch();
    void Record(Device& d);

    // Where the test scene's win place is, and its coin.
    static constexpr float kWinZ = 600.0f;
    static Vector3 WinPlace() { return {0.0f, 3.0f, kWinZ}; }
    static Vector3 CoinPlace() { return {0.0f, 3.0f, 40.0f}; }
    // Spawns a car owned by `d` at `at` and waits until every device has it.
    GameObject* SpawnCar(Device& d, const Vector3& at);
    // Puts `d`'s own car at `at` and waits until every device shows it there.
    void PlaceCar(Device& d, const Vector3& at);
    // A car for every device at the start line, and the race started on each.
    void StartRace();
    // Frames of 0.1 s until the race has run `seconds` more on the first device.
    void RunRaceFor(double seconds);

    test::TempDir assets;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Device>> devices;
};

}  // namespace onlinetest
}  // namespace rh
