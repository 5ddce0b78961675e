/*
 * Puts a hand-driven raw peer on a running server beside ordinary clients and checks that its
 * garbage, forged messages and floods are dropped and logged while the others play on. The
 * Intruder goes through hello and join like a real client, then sends whatever a test builds.
 * Results are read from two sides: what the honest client saw, and the server's log and drop
 * count. The last test covers peers that do not get past the hello.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/net/NetIds.h"
#include "platform/net/WireLimits.h"
#include "tests/net/NetTestKit.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::Loopback;
using nettest::Message;
using nettest::RawPeer;

// A raw peer that said hello and joined the room of `a` as actor 2.
struct Intruder {
    // JoinRandom names no room, so the room of `a` must already exist when this runs. Failed steps
    // throw because gtest's ASSERT macros cannot be used in a constructor. The hook keeps `this`,
    // so the object must not be moved or destroyed while the loopback is still pumped.
    Intruder(Loopback& net) : peer(net.server().port()) {
        net.extra.push_back([this] { peer.Service(); });
        if (!net.PumpUntil([&] { return peer.connected(); }))
            throw std::runtime_error("no connect");
        peer.Send(nettest::Hello());
        if (!net.PumpUntil([&] { return peer.Got(MsgType::Welcome); }))
            throw std::runtime_error("no welcome");
        peer.Send(Message(MsgType::JoinRandom));
        if (!net.PumpUntil([&] { return peer.Got(MsgType::RoomJoined); }))
            throw std::runtime_error("no room");
    }
    RawPeer peer;
};

TEST(ServerSafety, GarbageIsDroppedWithALogLineAndTheOthersPlayOn) {
    Loopback net;
    Client& a = net.InNewRoom();
    Intruder bad(net);
    Client& c = net.Connected();  // waits in the lobby meanwhile

    // A fixed seed: the standard defines mt19937's output, so each run sends the same bytes.
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> garbage = {
        {},
        {0},
        {255, 1, 2, 3},
    };
    auto event = Message(MsgType::RaiseEvent);
    event.payload = {std::string("hi")};
    const auto valid = event.Encode();
    // Every proper prefix of a valid event, from one byte to all but the last, so the decoder is
    // cut off inside each field in turn. The copy with one byte too many checks the other end.
    for (std::size_t n = 1; n < valid.size(); ++n)
        garbage.emplace_back(valid.begin(), valid.begin() + n);
    auto longer = valid;
    longer.push_back(1);
    garbage.push_back(longer);
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> bytes(random() % 64);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        garbage.push_back(bytes);
    }
    // Last: the transport refuses it unacknowledged, which stalls the sender's reliable channel.
    garbage.push_back(std::vector<std::uint8_t>(WireLimits::kMaxPacketBytes + 10, 0x08));
    for (const auto& g : garbage) bad.peer.Send(g);
    net.Pump(50);

    EXPECT_TRUE(net.ServerLogged("malformed")) << "every dropped packet is logged";
    // A lower bound rather than an exact count, as random bytes may happen to decode.
    EXPECT_GE(net.server().stats().dropped, 20u);
    // The room and the lobby still work.
    a.session.RaiseEvent(3, {std::int32_t{1}}, NetTarget::All);
    // Exactly one event: the client's own, which NetTarget::All also returns to its sender. Had
    // any garbage passed as an event, the count would be off.
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.events.size() == 1; }));
    c.session.CreateRoom(RoomOptions{});
    ASSERT_TRUE(net.PumpUntil([&] { return c.session.InRoom(); }));
}

TEST(ServerSafety, NobodyCanSpeakForAnotherPlayer) {
    Loopback net;
    Client& a = net.InNewRoom();
    // View ids carry their owner: those of actor 1 start at kViewIdsPerActor, and this is the
    // second of them.
    const std::int32_t aCar = 1 * NetIds::kViewIdsPerActor + 1;
    a.session.SendSpawn(aCar, "Cars/Online/1", NetState{});
    Intruder bad(net);

    // Messages only the server sends, claiming actor 1.
    auto fakeEvent = Message(MsgType::Event);
    fakeEvent.actor = 1;
    fakeEvent.code = 6;
    bad.peer.Send(fakeEvent);
    auto fakeMaster = Message(MsgType::MasterSwitched);
    fakeMaster.actor = 2;
    bad.peer.Send(fakeMaster);
    // Acting on a's object, or as the master.
    auto spawn = Message(MsgType::Spawn);
    // A free id, but from actor 1's range, so the spawn must fail on ownership and not because the
    // id is taken.
    spawn.viewId = 1 * NetIds::kViewIdsPerActor + 2;
    spawn.path = "Cars/Online/1";
    bad.peer.Send(spawn);
    auto state = Message(MsgType::State);
    state.viewId = aCar;
    bad.peer.Send(state, false);
    auto despawn = Message(MsgType::Despawn);
    despawn.viewId = aCar;
    bad.peer.Send(despawn);
    auto load = Message(MsgType::LoadScene);
    load.number = 0;
    bad.peer.Send(load);
    auto close = Message(MsgType::SetRoomFlags);
    bad.peer.Send(close);
    auto ghostCall = Message(MsgType::Rpc);
    // An id from the range of actor 5, who is not in the room, so there is no object to call.
    ghostCall.viewId = 5 * NetIds::kViewIdsPerActor + 1;
    ghostCall.name = "ChangeColor";
    bad.peer.Send(ghostCall);
    // What it may do, its event, carries its own actor number.
    auto event = Message(MsgType::RaiseEvent);
    // The same code as the forged event, so only the sender tells the two apart: 1 would be the
    // forgery, 2 the real one.
    event.code = 6;
    bad.peer.Send(event);

    // The permitted event was sent last and serves as a marker: once it arrives, the messages
    // before it have had their turn. The further pump lets stragglers show up.
    ASSERT_TRUE(net.PumpUntil([&] { return a.seen.events.size() == 1; }));
    net.Pump();
    EXPECT_EQ(a.seen.events.size(), 1u);
    EXPECT_EQ(a.seen.events[0].sender, 2);
    EXPECT_TRUE(a.session.IsMaster());
    EXPECT_TRUE(a.seen.despawns.empty());
    EXPECT_TRUE(a.seen.states.empty());
    EXPECT_TRUE(a.seen.sceneLoads.empty());
    EXPECT_TRUE(a.seen.rpcs.empty());
    EXPECT_TRUE(a.seen.spawns.empty());
    EXPECT_TRUE(a.session.RoomOpen());
    // One line per reason for a drop: two messages only the server sends, another player's object,
    // a master's privilege and an unknown object.
    for (const char* line : {"dropped Event from", "dropped MasterSwitched", "is not this player's",
                             "only the master may do this", "no object with view id"}) {
        EXPECT_TRUE(net.ServerLogged(line)) << line;
    }
}

TEST(ServerSafety, FloodsAreCutToTheMessageRate) {
    ServerOptions options;
    // Twenty messages pass at once and then ten a second. Of 300 events, the bound of 40 below
    // therefore allows about two seconds of refill, which leaves at least 260 dropped.
    options.messagesPerSecond = 10;
    options.messageBurst = 20;
    Loopback net(options);
    Client& a = net.InNewRoom();
    Intruder bad(net);
    auto event = Message(MsgType::RaiseEvent);
    for (int i = 0; i < 300; ++i) bad.peer.Send(event);
    net.Pump(100);
    EXPECT_LE(a.seen.events.size(), 40u);
    EXPECT_GE(a.seen.events.size(), 10u);
    EXPECT_GE(net.server().stats().dropped, 250u);
    // Each drop is logged, but a flood cannot flood the log as well.
    const auto lines = std::count_if(net.serverLog().begin(), net.serverLog().end(), [](auto& l) {
        return l.find("over the message rate") != std::string::npos;
    });
    EXPECT_GE(lines, 1);
    // Far fewer lines than the 250 or more drops, so the log has a limit of its own.
    EXPECT_LE(lines, 25);
}

TEST(ServerSafety, WrongAppOrVersionAndSilentPeersAreTurnedAway) {
    ServerOptions options;
    options.helloTimeoutMs = 100;
    Loopback net(options);
    Client& old = net.AddClient();
    NetSettings settings = net.Settings();
    // The app version is the only setting changed, so it alone can cause the refusal.
    settings.appVersion = "0";
    old.session.Connect(settings);
    ASSERT_TRUE(net.PumpUntil([&] { return !old.seen.calls.empty(); }));
    // Comparing the whole list also shows that no "connected" callback came before the refusal.
    EXPECT_EQ(old.seen.calls,
              std::vector<std::string>{
                  "disconnected: refused by the server: this server runs Roadhop 1"});
    EXPECT_TRUE(net.ServerLogged("refused: it runs Roadhop 0"));

    RawPeer silent(net.server().port());
    net.extra.push_back([&] { silent.Service(); });
    ASSERT_TRUE(net.PumpUntil([&] { return silent.connected(); }));
    // A message other than hello does not stop the 100 ms hello timeout, and it gets no reply, not
    // even JoinRandomFailed.
    silent.Send(Message(MsgType::JoinRandom));  // before any hello
    ASSERT_TRUE(net.PumpUntil([&] { return silent.disconnected(); }));
    EXPECT_TRUE(net.ServerLogged("dropped JoinRandom"));
    EXPECT_TRUE(net.ServerLogged("sent no hello"));
    EXPECT_FALSE(silent.Got(MsgType::JoinRandomFailed));
}

}  // namespace
}  // namespace rh
