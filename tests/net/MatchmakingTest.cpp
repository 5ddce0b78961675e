#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/net/NetTestKit.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::Loopback;
using nettest::Message;
using nettest::RawPeer;

// Quick matches as the lobby makes them: a random join, a room for two when it fails, and the
// start once the room is full (the master closes it).
class Searchers {
public:
    explicit Searchers(Loopback& net) : net_(net) {
        net.extra.push_back([this] { Step(); });
    }
    Client& Add() {
        Client& c = net_.Connected();
        players_.push_back({&c});
        return c;
    }
    void SearchAll() {
        for (Player& p : players_) p.client->session.JoinRandomRoom();
    }
    bool AllPaired() const {
        return std::all_of(players_.begin(), players_.end(),
                           [](const Player& p) { return p.client->session.PlayerCount() == 2; });
    }
    int Created() const {
        return static_cast<int>(
            std::count_if(players_.begin(), players_.end(),
                          [](const Player& p) { return p.client->seen.Saw("created room"); }));
    }

private:
    struct Player {
        Client* client;
        bool created = false;
        bool started = false;
    };
    void Step() {
        for (Player& p : players_) {
            NetSession& s = p.client->session;
            if (!p.created && p.client->seen.Saw("join random failed")) {
                s.CreateRoom(RoomOptions{2, true, true});
                p.created = true;
            }
            if (!p.started && s.IsMaster() && s.PlayerCount() == 2) {
                s.SetRoomFlags(false, true);
                p.started = true;
            }
        }
    }
    Loopback& net_;
    std::vector<Player> players_;
};

// A connection from a loopback address of its own, past the hello.
RawPeer& Greeted(Loopback& net, std::vector<std::unique_ptr<RawPeer>>& peers, const char* from) {
    peers.push_back(std::make_unique<RawPeer>(net.server().port(), from));
    RawPeer& p = *peers.back();
    net.extra.push_back([&p] { p.Service(); });
    EXPECT_TRUE(net.PumpUntil([&] { return p.connected(); })) << from;
    p.Send(nettest::Hello());
    EXPECT_TRUE(net.PumpUntil([&] { return p.Got(MsgType::Welcome) || p.disconnected(); }));
    return p;
}

NetMessage PublicPair() {
    NetMessage create = Message(MsgType::CreateRoom);
    create.number = 2;
    create.flags = NetMessage::kFlagOpen | NetMessage::kFlagVisible;
    return create;
}

// Searchers who press in the same instant all find no room and all ask for one: each pair
// still ends in one room, however many press together.
TEST(Matchmaking, SearchersInTheSameInstantEndInFullRoomsOfTwo) {
    for (int players : {2, 20}) {
        Loopback net;
        Searchers searchers(net);
        for (int i = 0; i < players; ++i) searchers.Add();
        searchers.SearchAll();
        EXPECT_TRUE(net.PumpUntil([&] { return searchers.AllPaired(); })) << players;
        EXPECT_EQ(net.server().stats().rooms, static_cast<std::size_t>(players / 2)) << players;
        EXPECT_EQ(searchers.Created(), players / 2) << players;
    }
}

// A master who never starts its joiner loses the room, and its range's next room waits behind
// an honest one, even one that opened later.
TEST(Matchmaking, AMasterWhoDoesNotStartLosesTheRoomAndItsRangeWaitsBehindOthers) {
    ServerOptions options;
    options.startLimitMs = 400;
    Loopback net(options);
    std::vector<std::unique_ptr<RawPeer>> peers;
    RawPeer& hostile = Greeted(net, peers, "127.0.5.1");
    hostile.Send(PublicPair());
    ASSERT_TRUE(net.PumpUntil([&] { return hostile.Got(MsgType::RoomJoined); }));

    Client& joiner = net.Connected();
    joiner.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return joiner.session.PlayerCount() == 2; }));
    ASSERT_TRUE(net.PumpUntil([&] { return joiner.seen.Saw("left room"); }));
    EXPECT_TRUE(net.ServerLogged("did not start the match within"));
    EXPECT_TRUE(net.ServerLogged("a strike for 127.0.5.0/24"));

    // The struck range opens a room first, an honest master after it.
    RawPeer& again = Greeted(net, peers, "127.0.5.2");
    again.Send(PublicPair());
    ASSERT_TRUE(net.PumpUntil([&] { return again.Got(MsgType::RoomJoined); }));
    Client& honest = net.Connected();
    honest.session.CreateRoom(RoomOptions{0, true, true});
    ASSERT_TRUE(net.PumpUntil([&] { return honest.session.InRoom(); }));

    Client& next = net.Connected();
    next.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return next.session.InRoom(); }));
    EXPECT_EQ(next.session.RoomName(), honest.session.RoomName());
}

// Keep-alives alone hold nothing: a master waiting alone is asked to search again however
// often it speaks (and may make a new room at once), and a connection that only repeats lobby
// messages is closed as a silent one is.
TEST(Matchmaking, KeepAlivesAloneHoldNeitherARoomNorAConnection) {
    ServerOptions options;
    options.waitLimitMs = 600;
    options.idleTimeoutMs = 900;
    Loopback net(options);
    Client& master = net.InNewRoom();
    Client& lobby = net.Connected();
    int round = 0;
    net.extra.push_back([&] {
        if (++round % 20 != 0) return;
        if (master.session.InRoom()) master.session.RaiseEvent(9, {}, NetTarget::Others);
        if (lobby.session.IsConnected()) lobby.session.JoinLobby();
    });
    ASSERT_TRUE(net.PumpUntil([&] { return master.seen.Saw("left room"); }));
    EXPECT_TRUE(net.ServerLogged("waited alone"));
    master.session.CreateRoom(RoomOptions{0, true, true});
    ASSERT_TRUE(net.PumpUntil([&] { return master.session.InRoom(); }))
        << "searching again is not held against it";

    ASSERT_TRUE(net.PumpUntil([&] { return !lobby.session.IsConnected(); }));
    EXPECT_TRUE(net.ServerLogged("sent nothing for"));
}

// 64 players behind one shared address all play; the next one from there is told why not.
TEST(Matchmaking, SixtyFourPlayersBehindOneAddressAllPlayAndTheNextHearsWhyNot) {
    Loopback net;
    Searchers searchers(net);
    for (int i = 0; i < 64; ++i) searchers.Add();
    searchers.SearchAll();
    EXPECT_TRUE(net.PumpUntil([&] { return searchers.AllPaired(); }));
    EXPECT_EQ(net.server().stats().rooms, 32u);

    Client& extra = net.AddClient();
    extra.session.Connect(net.Settings());
    ASSERT_TRUE(net.PumpUntil([&] { return !extra.seen.calls.empty(); }));
    EXPECT_EQ(extra.seen.calls.front(),
              "disconnected: refused by the server: too many connections from your address");
}

// A /24 holds four addresses' worth of connections and no more, whichever of its addresses
// they come from; another range is still served.
TEST(Matchmaking, ARangeOfAddressesCannotMultiplyTheBudget) {
    ServerOptions options;
    options.maxConnectionsPerAddress = 2;
    options.maxConnectionsPerRange = 4;
    Loopback net(options);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const char* from : {"127.0.8.1", "127.0.8.1", "127.0.8.2", "127.0.8.3"})
        EXPECT_TRUE(Greeted(net, peers, from).Got(MsgType::Welcome)) << from;
    RawPeer& over = Greeted(net, peers, "127.0.8.4");
    EXPECT_FALSE(over.Got(MsgType::Welcome));
    ASSERT_TRUE(over.Got(MsgType::Rejected));
    const auto refusal =
        std::find_if(over.received.begin(), over.received.end(),
                     [](const NetMessage& m) { return m.type == MsgType::Rejected; });
    EXPECT_EQ(refusal->reason, "too many connections from your network");
    EXPECT_TRUE(Greeted(net, peers, "127.0.9.1").Got(MsgType::Welcome));
}

}  // namespace
}  // namespace rh
