#include <chrono>
#include <thread>

#include "platform/net/NetClient.h"
#include "tests/online/LobbyFixture.h"

namespace rh::test {
namespace {

using LobbyConnectionTest = LobbyFixture;

// Log lines holding `part`.
int Mentions(Engine& e, const std::string& part) {
    int n = 0;
    for (const Log::Line& line : e.log().Lines()) n += line.text.find(part) != std::string::npos;
    return n;
}

std::string AllLines(Engine& e) {
    std::string all;
    for (const Log::Line& line : e.log().Lines()) all += line.text + "\n";
    return all;
}

// With the server down the lobby says it is connecting, then that the server does not answer
// and when it tries again, and it connects by itself once the server is up; a quick match
// pressed meanwhile runs once the lobby is in.
TEST_F(LobbyConnectionTest, ADeadServerIsReportedAndTheLobbyConnectsWhenItComesUp) {
    StopServer();
    Settings settings;
    settings.Set("connect-timeout", "0.5");
    Engine& e = AddDevice("Alice", settings);
    EXPECT_EQ(Status(e), "Connecting...");
    ASSERT_TRUE(FramesUntil([&] { return Status(e).rfind("No Connection..", 0) == 0; }))
        << Status(e);
    EXPECT_EQ(Status(e), "No Connection..\nthe server does not answer; trying again in 1 s");
    EXPECT_EQ(Mentions(e, "within 500 ms"), 1) << "the attempt ended at its limit";

    // The retries wait longer each time while the server stays away.
    ASSERT_TRUE(FramesUntil([&] {
        return Status(e).find("trying again in 2 s") != std::string::npos;
    })) << Status(e);

    Lobby(e).adsTimer = 0.0f;  // the advert's play time is not what this is about
    Lobby(e).QuickMatch();
    EXPECT_EQ(Status(e), "Connecting...");
    StartServer();
    ASSERT_TRUE(FramesUntil([&] { return Status(e) == "Waiting for Players"; }))
        << Status(e) << "\n"
        << AllLines(e);
}

// A refused connection says why on the status line.
TEST_F(LobbyConnectionTest, ARefusedConnectionSaysWhy) {
    Engine& e = AddDevice("Alice");
    ASSERT_TRUE(FramesUntil([&] { return Status(e) == "I'm Online"; }));
    Settings settings;
    settings.Set("net-version", "0");
    Engine& old = AddDevice("Oldie", settings);
    ASSERT_TRUE(FramesUntil([&] { return Status(old).rfind("No Connection..", 0) == 0; }));
    EXPECT_EQ(Status(old), "No Connection..\nthis server runs Roadhop 1; trying again in 1 s");
}

}  // namespace
}  // namespace rh::test
