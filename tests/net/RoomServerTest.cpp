/*
 * Runs a room server and its clients in one process and checks the rules of a room: who gets in,
 * who is master, and what is passed on to whom. Clients act through their sessions, and what comes
 * back is recorded in `seen`, which the tests compare. Requests take effect while the loopback is
 * pumped, so each is followed by a wait for its visible result. Order holds within one connection
 * but not between two, which is why some tests pump, or wait for an echo, before another client
 * acts.
 */
#include <gtest/gtest.h>

#include "platform/net/NetIds.h"
#include "tests/net/NetTestKit.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::Loopback;

// Each actor has its own block of view ids: with a block of K ids, ViewOf(2, 1) is 2K + 1. Two
// players can therefore number their objects without asking each other.
std::int32_t ViewOf(std::int32_t actor, std::int32_t n) {
    return actor * NetIds::kViewIdsPerActor + n;
}

// The parameter is the value of threadedIo, so the tests on this fixture check that both ways of
// doing the I/O behave alike.
class RoomServerModes : public ::testing::TestWithParam<bool> {
protected:
    // Reads GetParam, so it can be called only from within a running TEST_P.
    static ServerOptions Options() {
        ServerOptions o;
        o.threadedIo = GetParam();
        return o;
    }
};

// Bool() supplies false and true, so each TEST_P below runs twice; the plain TEST cases run once
// with the options they set themselves.
INSTANTIATE_TEST_SUITE_P(IoOnTheCallersThreadOrItsOwn, RoomServerModes, ::testing::Bool());

TEST_P(RoomServerModes, LobbyFlowFromFailedRandomJoinToLeaving) {
    Loopback net(Options());
    Client& a = net.Connected();
    a.session.JoinLobby();
    ASSERT_TRUE(net.PumpUntil([&] { return a.session.InLobby(); }));

    // Nobody has a room yet: the random join fails, so the first player creates one.
    a.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.Saw("join random failed"); }));
    a.session.CreateRoom(RoomOptions{});
    ASSERT_TRUE(net.PumpUntil([&] { return a.session.InRoom(); }));
    EXPECT_TRUE(a.seen.Saw("created room"));
    EXPECT_TRUE(a.session.IsMaster());
    EXPECT_EQ(a.session.PlayerCount(), 1);
    // The default RoomOptions name no size of their own here, and the room comes out with room for
    // 2.
    EXPECT_EQ(a.session.RoomMaxPlayers(), 2);
    EXPECT_FALSE(a.session.RoomName().empty());

    Client& b = net.JoinedRandom();
    EXPECT_FALSE(b.seen.Saw("created room"));
    EXPECT_EQ(b.session.RoomName(), a.session.RoomName());
    EXPECT_FALSE(b.session.IsMaster());
    // b knows that it is in before a has necessarily heard of it, so a's count is waited for while
    // b's can be read directly.
    ASSERT_TRUE(net.PumpUntil([&] { return a.session.PlayerCount() == 2; }));
    EXPECT_EQ(b.session.PlayerCount(), 2);
    EXPECT_EQ(a.session.LocalActor(), 1);
    EXPECT_EQ(b.session.LocalActor(), 2);
    EXPECT_EQ(b.session.MasterActor(), 1);
    EXPECT_TRUE(a.seen.Saw("entered 2"));

    // To others: only b hears it. To all: both do, the sender stamped by the server.
    a.session.RaiseEvent(1, {std::string("Ada"), std::int32_t{2}}, NetTarget::Others);
    a.session.RaiseEvent(2, {std::string("Ada")}, NetTarget::All);
    // b gets both events and a only the one sent to all, hence 2 and 1.
    ASSERT_TRUE(
        net.PumpUntil([&] { return b.seen.events.size() == 2 && a.seen.events.size() == 1; }));
    EXPECT_EQ(b.seen.events[0].code, 1);
    EXPECT_EQ(b.seen.events[0].sender, 1);
    EXPECT_EQ(b.seen.events[0].payload, (NetPayload{std::string("Ada"), std::int32_t{2}}));
    EXPECT_EQ(b.seen.events[1].code, 2);
    EXPECT_EQ(a.seen.events[0].code, 2);
    EXPECT_EQ(a.seen.events[0].sender, 1);

    // Closing keeps newcomers out.
    a.session.SetRoomFlags(false, true);
    // Gives the server time to take the new flags. The next join comes over another connection and
    // could otherwise overtake them.
    net.Pump();
    Client& c = net.Connected();
    c.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return c.seen.Saw("join random failed"); }));
    EXPECT_FALSE(b.session.RoomOpen());

    b.session.LeaveRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return b.seen.Saw("left room") && a.seen.Saw("left 2"); }));
    EXPECT_FALSE(b.session.InRoom());
    EXPECT_EQ(a.session.PlayerCount(), 1);
}

TEST(RoomServer, EventsFromOneSenderArriveInOrder) {
    Loopback net;
    Client& a = net.InNewRoom();
    Client& b = net.JoinedRandom();
    for (int i = 0; i < 100; ++i) b.session.RaiseEvent(9, {std::int32_t{i}}, NetTarget::Others);
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.events.size() == 100; }));
    // The payload carries the sending index, so a lost, doubled or swapped event shows up as a
    // mismatch at its position.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.seen.events[i].payload[0], NetValue{i});
}

// Bytes handed to the room logic by connection id take the path a received packet takes
// (how a fuzz harness or another listener feeds it), budgets and checks included.
TEST(RoomServer, BytesHandedInByConnectionIdAreHandledAsReceived) {
    Loopback net;
    Client& a = net.InNewRoom();
    Client& b = net.JoinedRandom();
    // The second id is taken to be b's, as b connected second; the sender check below depends on
    // that.
    const std::vector<std::uint32_t> ids = net.server().connectionIds();
    ASSERT_EQ(ids.size(), 2u);
    NetMessage event = nettest::Message(MsgType::RaiseEvent);
    event.code = 7;
    event.payload = {std::int32_t{42}};
    const std::vector<std::uint8_t> bytes = event.Encode();
    // Goes straight to the server without b's session, and the message names no sender. The server
    // has to find b from the connection id.
    net.server().HandleMessage(ids[1], bytes.data(), bytes.size());
    // Bytes that do not decode must be logged and dropped without hurting what follows.
    const std::uint8_t junk[] = {0xEE, 0x01};
    net.server().HandleMessage(ids[1], junk, sizeof junk);
    net.server().HandleMessage(12345, bytes.data(), bytes.size());  // nobody: ignored
    ASSERT_TRUE(net.PumpUntil([&] { return !a.seen.events.empty(); }));
    EXPECT_EQ(a.seen.events[0].code, 7);
    EXPECT_EQ(a.seen.events[0].sender, b.session.LocalActor()) << "stamped by the server";
    EXPECT_TRUE(net.ServerLogged("malformed"));
}

TEST(RoomServer, MasterRoleMovesToTheRemainingPlayer) {
    Loopback net;
    Client& a = net.InNewRoom();
    Client& b = net.JoinedRandom();
    // a has to know of b before it leaves, so that the handover happens in a room that both see as
    // full.
    ASSERT_TRUE(net.PumpUntil([&] { return a.session.PlayerCount() == 2; }));
    a.session.LeaveRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return b.session.IsMaster(); }));
    EXPECT_TRUE(b.seen.Saw("left 1"));
    EXPECT_TRUE(b.seen.Saw("master 2"));
    EXPECT_EQ(b.session.PlayerCount(), 1);
    // The room stays open for a new second player, who gets the next actor number.
    Client& c = net.JoinedRandom();
    // Numbers are not reused: actor 1 has left and 2 is still there, so the newcomer becomes 3.
    EXPECT_EQ(c.session.LocalActor(), 3);
    EXPECT_EQ(c.session.MasterActor(), 2);
}

TEST(RoomServer, RemoteCallsReachAllOrOthersWithTheirArguments) {
    Loopback net;
    Client& a = net.InNewRoom();
    Client& b = net.JoinedRandom();
    const std::int32_t car = ViewOf(1, 1);
    a.session.SendSpawn(car, "Cars/Online/1", NetState{});
    a.session.SendRpc(car, "ChangeColor", NetTarget::All, {std::int32_t{3}});
    b.session.SendRpc(7, "DestroyCoin", NetTarget::Others, {});  // a coin placed in the scene
    // a receives its own call to All and b's call to Others, which makes 2; b receives only a's
    // call, as its own leaves it out.
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.rpcs.size() == 2 && b.seen.rpcs.size() == 1; }));
    EXPECT_EQ(b.seen.rpcs[0].name, "ChangeColor");
    EXPECT_EQ(b.seen.rpcs[0].viewId, car);
    EXPECT_EQ(b.seen.rpcs[0].sender, 1);
    EXPECT_EQ(b.seen.rpcs[0].args, NetPayload{std::int32_t{3}});
    // Counted instead of compared by position, because calls from two senders may reach a in
    // either order.
    int changeColor = 0, destroyCoin = 0;
    for (const auto& r : a.seen.rpcs) {
        changeColor += r.name == "ChangeColor";
        destroyCoin += r.name == "DestroyCoin" && r.sender == 2 && r.viewId == 7;
    }
    EXPECT_EQ(changeColor, 1);
    EXPECT_EQ(destroyCoin, 1);
}

TEST_P(RoomServerModes, SpawnsReachPlayersPresentAndLateAndGoWithTheirOwner) {
    Loopback net(Options());
    Client& a = net.InNewRoom();
    NetState pose;
    pose.position = {4.0f, 3.0f, 0.0f};
    a.session.SendSpawn(ViewOf(1, 1), "Cars/Online/2", pose);
    // Lets the server take the spawn while a is still alone, so that b can learn of it only as a
    // late joiner.
    net.Pump();

    // b joins after the spawn and is told about it with the owner and the pose.
    Client& b = net.JoinedRandom();
    ASSERT_TRUE(net.PumpUntil([&] { return b.seen.spawns.size() == 1; }));
    EXPECT_EQ(b.seen.spawns[0].owner, 1);
    EXPECT_EQ(b.seen.spawns[0].viewId, ViewOf(1, 1));
    EXPECT_EQ(b.seen.spawns[0].path, "Cars/Online/2");
    EXPECT_EQ(b.seen.spawns[0].pose.position, pose.position);

    b.session.SendSpawn(ViewOf(2, 1), "Cars/Online/1", NetState{});
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.spawns.size() == 1; }));
    EXPECT_EQ(a.seen.spawns[0].owner, 2);
    EXPECT_TRUE(b.seen.spawns.size() == 1) << "the spawner is not told of its own object";

    // A player who leaves takes its objects along.
    a.session.Disconnect();
    ASSERT_TRUE(net.PumpUntil([&] { return b.seen.Saw("left 1"); }));
    // Compares the whole list, so b's own car must not be among the objects removed.
    EXPECT_EQ(b.seen.despawns, std::vector<std::int32_t>{ViewOf(1, 1)});
    Client& c = net.JoinedRandom();
    ASSERT_TRUE(net.PumpUntil([&] { return c.seen.spawns.size() == 1; }));
    // One more pump gives a wrong second spawn, such as the departed player's car, the chance to
    // arrive before the count is checked.
    net.Pump();
    ASSERT_EQ(c.seen.spawns.size(), 1u);
    EXPECT_EQ(c.seen.spawns[0].owner, 2);
}

TEST(RoomServer, ALateJoinerLearnsTheRoomsSceneApartFromItsActorNumber) {
    Loopback net;
    Client& a = net.InNewRoom();
    ASSERT_TRUE(a.session.SendLoadScene(1));
    // An event to all comes back once the server has taken the load before it.
    ASSERT_TRUE(a.session.RaiseEvent(1, {}, NetTarget::All));
    ASSERT_TRUE(net.PumpUntil([&] { return !a.seen.events.empty(); }));
    Client& b = net.JoinedRandom();
    // Actor 2 and scene 1 differ on purpose: if the two numbers were mixed up in the join answer,
    // both checks would fail.
    EXPECT_EQ(b.session.LocalActor(), 2);
    EXPECT_EQ(b.session.RoomSceneIndex(), 1);
}

TEST(RoomServer, MasterLoadsASceneForTheRoomAndMotionIsRelayed) {
    Loopback net;
    Client& a = net.InNewRoom();
    Client& b = net.JoinedRandom();
    // Refused in b's own session, as the return value shows, so b's attempt cannot be what sets
    // the scene later.
    EXPECT_FALSE(b.session.SendLoadScene(1)) << "only the master loads for the room";
    a.session.SendLoadScene(2);
    ASSERT_TRUE(net.PumpUntil([&] { return !b.seen.sceneLoads.empty(); }));
    EXPECT_EQ(b.seen.sceneLoads, std::vector<std::int32_t>{2});
    EXPECT_EQ(b.session.RoomSceneIndex(), 2);
    // The master is not sent its own load back, in the same way that a spawner is not told of its
    // own object.
    EXPECT_TRUE(a.seen.sceneLoads.empty());

    // b spawns the view before sending motion for it; both go over the same connection.
    b.session.SendSpawn(ViewOf(2, 1), "Cars/Online/1", NetState{});
    NetState s;
    s.time = 500;
    s.position = {1, 2, 3};
    s.velocity = {0, 0, 10};
    b.session.SendState(ViewOf(2, 1), s);
    ASSERT_TRUE(net.PumpUntil([&] { return !a.seen.states.empty(); }));
    EXPECT_EQ(a.seen.states[0].first, ViewOf(2, 1));
    EXPECT_EQ(a.seen.states[0].second.position, s.position);
    EXPECT_EQ(a.seen.states[0].second.velocity, s.velocity);
    EXPECT_EQ(a.seen.states[0].second.time, 500);
}

TEST(RoomServer, RoomLimitsAreKept) {
    ServerOptions options;
    options.maxRooms = 1;
    Loopback net(options);
    Client& a = net.Connected();
    a.session.CreateRoom(RoomOptions{3, true, true});
    // Waits for the first callback after "connected", whichever it is, so that a wrong answer
    // fails the check below instead of running into the timeout.
    ASSERT_TRUE(
        net.PumpUntil([&] { return !a.seen.calls.empty() && a.seen.calls.back() != "connected"; }));
    EXPECT_TRUE(a.seen.Saw("create failed: rooms hold at most 2 players"));
    // The refused request must not have used up the single room allowed: this one still succeeds,
    // and the next is turned away.
    net.InNewRoom();
    Client& c = net.Connected();
    c.session.CreateRoom(RoomOptions{0, true, true});
    ASSERT_TRUE(net.PumpUntil([&] { return c.seen.Saw("create failed: the server is full"); }));
    // Invisible rooms are not matched at random.
    Loopback other;
    // Uses a second server with default limits, since the first has no room left to give. The last
    // option makes the room invisible while it stays open.
    Client& hidden = other.Connected();
    hidden.session.CreateRoom(RoomOptions{2, true, false});
    ASSERT_TRUE(other.PumpUntil([&] { return hidden.session.InRoom(); }));
    Client& d = other.Connected();
    d.session.JoinRandomRoom();
    ASSERT_TRUE(other.PumpUntil([&] { return d.seen.Saw("join random failed"); }));
}

TEST(RoomServer, ABigServerListensOnSeveralPortsAsOneLobby) {
    ServerOptions options;
    options.maxRooms = 2100;  // more connections than one transport host takes
    Loopback net(options);
    // With two players to a room, 2100 rooms mean 4200 connections, which the server spreads over
    // two ports.
    ASSERT_EQ(net.server().ports().size(), 2u);
    Client& a = net.InNewRoom();
    Client& b = net.AddClient();
    // Copies the usual settings and changes the port alone, so b comes in through the second port
    // and has to find the room that a opened through the first.
    NetSettings second = net.Settings();
    second.port = net.server().ports()[1];
    b.session.Connect(second);
    ASSERT_TRUE(net.PumpUntil([&] { return b.session.IsConnected(); }));
    b.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return b.session.InRoom() && a.session.PlayerCount() == 2; }));
    b.session.RaiseEvent(1, {}, NetTarget::Others);
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.events.size() == 1; }));
}

TEST(RoomServer, HostsSharingOnePortServeOneLobby) {
    ServerOptions options;
    options.threadedIo = true;
    options.sharedPort = true;
    // Three I/O threads behind one port: the checks below expect a single port and three threads,
    // unlike the previous test, where more capacity means more ports.
    options.ioThreads = 3;
    Loopback net(options);
    ASSERT_EQ(net.server().ports().size(), 1u);
    ASSERT_EQ(net.server().ioThreads().size(), 3u);
    // Each client has a socket of its own, so the pairs are spread over the hosts, and a room's
    // two players often sit on different ones.
    std::vector<std::pair<Client*, Client*>> pairs;
    for (int i = 0; i < 4; ++i) {
        // Each pair is completed before the next room is opened, so the random join has one open
        // room to find and the pairs come out as intended.
        Client& a = net.InNewRoom();
        Client& b = net.JoinedRandom();
        ASSERT_TRUE(net.PumpUntil([&] { return a.session.PlayerCount() == 2; }));
        pairs.emplace_back(&a, &b);
    }
    // All pairs send before any is waited for, so traffic from different rooms is under way
    // together.
    for (auto& [a, b] : pairs) {
        b->session.RaiseEvent(1, {}, NetTarget::Others);
        a->session.RaiseEvent(2, {}, NetTarget::Others);
    }
    for (const auto& pair : pairs) {
        // Plain pointers instead of the structured binding used above, because the lambda below
        // captures them and C++17 does not allow capturing structured bindings.
        Client* a = pair.first;
        Client* b = pair.second;
        ASSERT_TRUE(net.PumpUntil(
            [&] { return a->seen.events.size() == 1 && b->seen.events.size() == 1; }));
        EXPECT_EQ(a->seen.events[0].code, 1);
        // Compared with b's own actor number, so an event that strayed in from another room with a
        // different code or an extra count would not pass.
        EXPECT_EQ(a->seen.events[0].sender, b->session.LocalActor());
        EXPECT_EQ(b->seen.events[0].code, 2);
    }
}

}  // namespace
}  // namespace rh
