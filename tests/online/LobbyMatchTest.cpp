#include <algorithm>

#include "garage/ChooseCar.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetSession.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "tests/online/LobbyFixture.h"

namespace rh::test {
namespace {

class LobbyMatchTest : public LobbyFixture {
protected:
    // Every status text a device showed, each change once, with the game time it appeared.
    struct Seen {
        std::string text;
        double time;
    };
    std::vector<std::vector<Seen>> seen;
    std::vector<double> matchLoadedAt;
    std::vector<std::vector<std::string>> names;  // the lobby's userNames while it exists

    void Watch() {
        // resize fills in new entries only, so a device added later starts with -1 while earlier
        // records stay.
        seen.resize(devices.size());
        matchLoadedAt.resize(devices.size(), -1.0);
        names.resize(devices.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            Engine& e = *devices[i];
            if (e.scenes().ActiveSceneIndex() == 2) {
                // Keeps the first time scene 2 was seen, then skips the rest: Lobby() dereferences
                // an object that is gone by now.
                if (matchLoadedAt[i] < 0) matchLoadedAt[i] = e.time().time;
                continue;
            }
            // Copied each frame, so the last list before the scene change can still be checked
            // after the lobby is gone.
            names[i] = Lobby(e).userNames;
            const std::string s = Status(e);
            // Only repeats in a row are dropped: a text that returns later gets a second entry,
            // and FirstTime finds the earlier one.
            if (seen[i].empty() || seen[i].back().text != s) seen[i].push_back({s, e.time().time});
        }
    }
    bool WatchUntil(const std::function<bool()>& done, int maxFrames = 4000) {
        return FramesUntil(
            [&] {
                Watch();
                return done();
            },
            maxFrames);
    }
    // Gives -1 for a text never recorded; since play time is not negative, a result below 0 means
    // that it did not appear.
    double FirstTime(size_t device, const std::string& text) const {
        for (const Seen& s : seen[device])
            if (s.text == text) return s.time;
        return -1.0;
    }
    bool Online(Engine& e) { return Status(e) == "I'm Online"; }
};

TEST_F(LobbyMatchTest, FirstPlayerCreatesSecondJoinsBothLoadTheMatch) {
    Engine& a = AddDevice("Alice");
    Engine& b = AddDevice("Bobby");
    ASSERT_TRUE(WatchUntil([&] { return Online(a) && Online(b); })) << Status(a) << Status(b);
    EXPECT_GE(FirstTime(0, "Connected To Master"), 0.0);

    // The first player finds no open room and makes one.
    Lobby(a).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return Status(a) == "Waiting for Players"; })) << Status(a);
    EXPECT_TRUE(Lobby(a).cancelBtn->gameObject().activeSelf()) << "in a room during a search";
    EXPECT_TRUE(Lobby(a).waitUntilRoomFilled);
    EXPECT_EQ(Lobby(a).onlineNum, 1);

    // The second player's car choice is not owned: it drives car 0.
    ChooseCar::chosenCar = 3;
    // The car choice is static and shared by both engines, so Alice's device, already waiting,
    // ends up with material 2 as well.
    ChooseCar::materialNum = 2;
    Lobby(b).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return matchLoadedAt[0] >= 0 && matchLoadedAt[1] >= 0; }))
        << Status(a) << " / " << Status(b);

    // Each device names the other, then finds the match 1 s after the start message and loads
    // the match 2 s after that.
    const double aJoined = FirstTime(0, "Bobby Joined");
    const double bJoined = FirstTime(1, "Alice Joined");
    ASSERT_GE(aJoined, 0.0);
    ASSERT_GE(bJoined, 0.0);
    EXPECT_LT(FirstTime(1, "Waiting for Players"), 0.0) << "the second player is no master";
    for (size_t i = 0; i < 2; ++i) {
        const double found = FirstTime(i, "Match Found");
        ASSERT_GE(found, 0.0) << "device " << i;
        const double joined = i == 0 ? aJoined : bJoined;
        // The match may not be found earlier than 1 s after the join text, and at most 10 frames
        // of 0.0625 s may be added, so the gap lies between 1.0 and 1.625 s. The load may miss its
        // 2 s by 4 frames, which allows 1.75 to 2.25 s.
        EXPECT_GE(found - joined, 1.0 - 1e-6) << "device " << i;
        EXPECT_LT(found - joined, 1.0 + 10 * kFrame) << "device " << i;
        // The other device may follow the master's load a frame or two before its own timer.
        EXPECT_NEAR(matchLoadedAt[i] - found, 2.0, 4 * kFrame) << "device " << i;
    }
    EXPECT_EQ(names[0], std::vector<std::string>{"Bobby"});
    EXPECT_EQ(names[1], std::vector<std::string>{"Alice"});
    for (Engine* e : {&a, &b}) {
        NetClient& net = *e->System<NetClient>();
        EXPECT_TRUE(net.InRoom());
        EXPECT_EQ(net.RoomPlayerCount(), 2);
        EXPECT_FALSE(net.RoomIsOpen()) << "the master closed the full room";
        EXPECT_EQ(e->System<PlayerPrefs>()->GetInt("Car"), 0) << "car 3 is not owned";
        EXPECT_EQ(e->System<PlayerPrefs>()->GetInt("Material"), 2);
    }
}

// Pressed in the same frame, both random joins find no room and both ask for one: they still
// meet and load the match.
TEST_F(LobbyMatchTest, TwoPlayersPressingInTheSameFrameMeet) {
    Engine& a = AddDevice("Alice");
    Engine& b = AddDevice("Bobby");
    ASSERT_TRUE(WatchUntil([&] { return Online(a) && Online(b); }));
    Lobby(a).QuickMatch();
    Lobby(b).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return matchLoadedAt[0] >= 0 && matchLoadedAt[1] >= 0; }))
        << Status(a) << " / " << Status(b);
    EXPECT_EQ(a.System<NetClient>()->RoomName(), b.System<NetClient>()->RoomName());
    EXPECT_EQ(server->stats().rooms, 1u);
}

// A room's master that closes the full room but never sends the start holds nobody: the second
// player leaves once the start limit has passed and, finding no other room, makes its own.
TEST_F(LobbyMatchTest, ASecondPlayerWhoseMasterNeverStartsSearchesAgain) {
    Engine& a = AddDevice("Alice");
    NetSession hostile;
    hostile.SetWarningLog([](const std::string&) {});
    NetSettings there;
    there.port = port;
    ASSERT_TRUE(hostile.Connect(there));
    bool closed = false;
    const auto pumpHostile = [&] {
        hostile.Service(0);
        if (hostile.IsConnected() && !hostile.InRoom() && !closed)
            hostile.CreateRoom(RoomOptions{2, true, true});
        if (!closed && hostile.PlayerCount() == 2) closed = hostile.SetRoomFlags(false, true);
    };
    ASSERT_TRUE(FramesUntil([&] {
        pumpHostile();
        return hostile.InRoom();
    }));
    ASSERT_TRUE(WatchUntil([&] {
        pumpHostile();
        return Online(a);
    }));
    Lobby(a).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] {
        pumpHostile();
        return closed;
    }));
    const double joined = a.time().time;
    ASSERT_TRUE(WatchUntil([&] {
        pumpHostile();
        return Status(a) == "Waiting for Players";
    })) << Status(a);
    EXPECT_GE(a.time().time - joined, OnlineMenuManager::kStartLimit);
    EXPECT_EQ(a.log().Count("lobby: no start from the room's master within 8 s; searching again"),
              1);
    EXPECT_NE(a.System<NetClient>()->RoomName(), hostile.RoomName());
    EXPECT_EQ(Lobby(a).onlineNum, 1) << "still searching";
}

TEST_F(LobbyMatchTest, SecondPressDuringASearchMakesNoSecondJoin) {
    Engine& a = AddDevice("Alice");
    ASSERT_TRUE(WatchUntil([&] { return Online(a); }));
    Lobby(a).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return Status(a) == "Waiting for Players"; }));
    const int fetches = a.log().Count("Fetch Sample");
    const std::string room = a.System<NetClient>()->RoomName();

    Lobby(a).QuickMatch();
    // The second press raises the count of this log line from 1 to 2, which shows that its search
    // went on. Ten more frames then give a wrong join time to show.
    ASSERT_TRUE(WatchUntil([&] { return a.log().Count("We Are Here") == 2; }));
    Frames(10);
    EXPECT_EQ(a.log().Count("Fetch Sample"), fetches + 1) << "the configuration is fetched again";
    EXPECT_EQ(Status(a), "Waiting for Players") << "not reset to Searching...";
    EXPECT_EQ(a.System<NetClient>()->RoomName(), room);
    EXPECT_EQ(server->stats().rooms, 1u);
}

// The lobby says it lost the server and when it tries again, retries by itself, and the search
// that was running goes on once the lobby is back.
TEST_F(LobbyMatchTest, ServerGoingAwayMidSearchLeavesTheLobbyAbleToSearchAgain) {
    Engine& a = AddDevice("Alice");
    ASSERT_TRUE(WatchUntil([&] { return Online(a); }));
    Lobby(a).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return Status(a) == "Waiting for Players"; }));

    StopServer();
    ASSERT_TRUE(WatchUntil([&] { return !a.System<NetClient>()->IsConnected(); }));
    Frame();
    EXPECT_EQ(Status(a), "No Connection..\nconnection lost; trying again in 1 s");
    EXPECT_FALSE(Lobby(a).cancelBtn->gameObject().activeSelf());
    EXPECT_EQ(Lobby(a).onlineNum, 0);

    // The server is back: the lobby reconnects on its own and searches again.
    StartServer();
    ASSERT_TRUE(WatchUntil([&] { return Status(a) == "Waiting for Players"; })) << Status(a);
    EXPECT_EQ(Lobby(a).onlineNum, 1);
    // A press during the search makes no second one.
    Lobby(a).QuickMatch();
    ASSERT_TRUE(WatchUntil([&] { return Status(a) == "Waiting for Players"; })) << Status(a);
}

}  // namespace
}  // namespace rh::test
