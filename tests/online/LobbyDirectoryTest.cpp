/*
 * Plays a quick match between two devices whose room servers share only a Redis directory. The
 * fixture starts both servers and one thread that polls them, while the test thread runs the
 * devices' frames and reads the directory keys. The test waits in stages: servers registered, both
 * devices online, first room listed, match loaded on both.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/NetClient.h"
#include "tests/online/LobbyFixture.h"
#include "tests/support/RedisProcess.h"

namespace rh::test {
namespace {

// The game's lobby on two room servers that share a room directory, each on its own thread as
// the standalone server runs.
class LobbyDirectoryTest : public LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            ServerOptions o;
            o.port = 0;
            o.logLevel = ServerLogLevel::Error;
            o.threadedIo = true;
            o.directoryHost = "127.0.0.1";
            o.directoryPort = redis.port();
            o.publicAddress = "127.0.0.1:0";
            o.directoryTtlMs = 600;
            instances.push_back(std::make_unique<RoomServer>(o));
            std::string error;
            ASSERT_TRUE(instances.back()->Start(error)) << error;
        }
        pump = std::thread([this] {
            while (!stop) {
                for (auto& s : instances) s->Poll(1);
            }
        });
    }
    void TearDown() override {
        // Devices go first, while their servers are still polled. The thread must be joined before
        // `instances` is cleared, since it walks that vector; it was never started if SetUp failed
        // early, hence the joinable check.
        devices.clear();
        stop = true;
        if (pump.joinable()) pump.join();
        instances.clear();
        LobbyFixture::TearDown();
    }

    // Takes the place of the base fixture's own server, whose address AddDevice would fill in
    // otherwise.
    Settings On(int instance) {
        Settings s;
        s.Set("server", "127.0.0.1:" + std::to_string(instances[instance]->port()));
        return s;
    }
    long long Listed(const std::string& pattern, bool sortedSets) {
        long long n = 0;
        // With `sortedSets` the members of each matching key are added up, otherwise each key
        // counts as 1: one set with two members gives 2 or 1.
        for (const std::string& key : redis.Keys(pattern)) n += sortedSets ? redis.Count(key) : 1;
        return n;
    }
    // Frames with a little real time each, for the servers' threads and the directory.
    bool FramesWhile(const std::function<bool()>& done) {
        return FramesUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    RedisProcess redis;
    std::vector<std::unique_ptr<RoomServer>> instances;
    std::thread pump;
    std::atomic<bool> stop{false};
};

TEST_F(LobbyDirectoryTest, PlayersOnTwoServersMeetAndLoadTheMatchAsOnOne) {
    ASSERT_TRUE(FramesWhile([&] { return Listed("Roadhop:1:instance:*", false) == 2; }));
    Engine& a = AddDevice("Alice", On(0));
    Engine& b = AddDevice("Bobby", On(1));
    ASSERT_TRUE(FramesWhile([&] { return Status(a) == "I'm Online" && Status(b) == "I'm Online"; }))
        << Status(a) << " / " << Status(b);
    Lobby(a).QuickMatch();
    ASSERT_TRUE(FramesWhile([&] { return Status(a) == "Waiting for Players"; })) << Status(a);
    // Bobby's search has to start after the room is listed, or his server could not learn of it
    // from the directory.
    ASSERT_TRUE(FramesWhile([&] { return Listed("Roadhop:1:open:*", true) == 1; }));

    // The second player is sent to the first one's server; its lobby sees only the outcome.
    std::vector<std::string> statuses;
    Lobby(b).QuickMatch();
    ASSERT_TRUE(FramesWhile([&] {
        // Samples the text once a frame and keeps changes only. After the lobby scene is gone
        // Status returns a placeholder, which must not enter the list.
        if (b.scenes().ActiveSceneIndex() == 0 &&
            (statuses.empty() || statuses.back() != Status(b)))
            statuses.push_back(Status(b));
        return a.scenes().ActiveSceneIndex() == 2 && b.scenes().ActiveSceneIndex() == 2;
    })) << Status(a)
        << " / " << Status(b);
    auto saw = [&](const char* text) {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    };
    EXPECT_TRUE(saw("Alice Joined"));
    EXPECT_TRUE(saw("Match Found"));
    // These texts would betray that the client dropped one connection and made another.
    for (const char* unseen : {"No Connection..", "Connecting...", "Connected To Master",
                               "Joined Room", "Waiting for Players", "left room.."})
        EXPECT_FALSE(saw(unseen)) << unseen;
    NetClient& an = *a.System<NetClient>();
    NetClient& bn = *b.System<NetClient>();
    EXPECT_TRUE(bn.InRoom());
    EXPECT_EQ(bn.RoomName(), an.RoomName());
    EXPECT_FALSE(bn.IsMasterClient());
    EXPECT_EQ(bn.RoomPlayerCount(), 2);
}

}  // namespace
}  // namespace rh::test
