#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "online/OnlineMenuManager.h"
#include "platform/ads/ScriptedAdvertProvider.h"
#include "platform/core/Engine.h"
#include "server/RoomServer.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

// The game's own menu scene (lobby, version check, connection panel) on headless devices that
// play through a room server on a free loopback port, pumped between their frames. Scenes 1 and
// 2 are stand-ins, so a test sees only that they were loaded.
class LobbyFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 16.0f;  // exact in binary: play time adds up exactly

    void SetUp() override;
    void TearDown() override;

    // A device on the menu scene; `name` is stored as its nickname first when not empty.
    Engine& AddDevice(const std::string& name, Settings settings = {});
    void StartServer(int maxRooms = 1000);
    void StopServer();

    // One frame on every device, the server polled before each.
    void Frame();
    // Frames until `done` holds; false after `maxFrames`.
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 4000);
    void Frames(int n);

    static OnlineMenuManager& Lobby(Engine& e);
    static std::string Status(Engine& e);
    static bool Active(Engine& e, const std::string& path);
    static void Click(Engine& e, const std::string& path);
    ScriptedAdvertProvider& Ads(size_t device) { return *adverts[device]; }

    TempDir assets;
    std::uint16_t port = 0;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Engine>> devices;
    std::vector<ScriptedAdvertProvider*> adverts;  // owned by each device's advert service
};

}  // namespace rh::test
