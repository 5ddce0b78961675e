#include <gtest/gtest.h>

#include <memory>

#include "platform/net/WireLimits.h"
#include "tests/net/NetTestKit.h"
#include "tests/net/RawWebSocket.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::Loopback;
using nettest::RawWebSocket;
using nettest::RawWebSocketTransport;

ServerOptions WithWebSocket(bool threadedIo = false) {
    ServerOptions o;
    o.webSocket = true;
    o.webSocketPort = 0;
    o.threadedIo = threadedIo;
    return o;
}

// A session on the server's WebSocket port, as the browser build connects.
Client& BrowserClient(Loopback& net, const char* from = nullptr) {
    Client& c = net.AddClient();
    c.session.SetTransport(std::make_unique<RawWebSocketTransport>(from));
    NetSettings s = net.Settings();
    s.port = net.server().webSocketPort();
    c.session.Connect(s);
    if (!net.PumpUntil([&] { return c.session.IsConnected(); }))
        throw std::runtime_error("the WebSocket client was not welcomed");
    return c;
}

// A raw WebSocket that has said hello and been welcomed.
std::unique_ptr<RawWebSocket> Welcomed(Loopback& net, const char* from = nullptr) {
    auto ws = std::make_unique<RawWebSocket>(net.server().webSocketPort(), from);
    if (!ws->upgraded()) return nullptr;
    ws->Send(nettest::Hello());
    if (!net.PumpUntil([&] {
            ws->Service();
            return ws->Got(MsgType::Welcome);
        }))
        return nullptr;
    return ws;
}

class WebSocketModes : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(IoOnTheCallersThreadOrItsOwn, WebSocketModes, ::testing::Bool());

// A browser player and a desktop player meet in one room and hear each other: events, calls,
// spawns and motion, both ways, stamped with the sender as on ENet.
TEST_P(WebSocketModes, ABrowserAndADesktopPlayerMeetInOneRoomAndRelayBothWays) {
    Loopback net(WithWebSocket(GetParam()));
    ASSERT_NE(net.server().webSocketPort(), 0);
    ASSERT_NE(net.server().webSocketPort(), net.server().port());

    Client& desktop = net.InNewRoom();
    Client& browser = BrowserClient(net);
    browser.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return browser.session.InRoom(); }));
    EXPECT_EQ(browser.session.RoomName(), desktop.session.RoomName());
    ASSERT_TRUE(net.PumpUntil([&] { return desktop.session.PlayerCount() == 2; }));
    EXPECT_EQ(browser.session.LocalActor(), 2);
    EXPECT_EQ(browser.session.MasterActor(), 1);

    desktop.session.RaiseEvent(4, {std::int32_t{7}}, NetTarget::Others);
    browser.session.RaiseEvent(1, {std::string("Webby"), std::int32_t{2}, std::int32_t{0}},
                               NetTarget::Others);
    browser.session.RaiseEvent(6, {std::int32_t{2}}, NetTarget::All);
    const std::int32_t car = browser.session.NextViewId();
    browser.session.SendSpawn(car, "Cars/Online/1", NetState{});
    const std::int32_t desktopCar = desktop.session.NextViewId();
    desktop.session.SendSpawn(desktopCar, "Cars/Online/2", NetState{});
    browser.session.SendRpc(car, "ChangeColor", NetTarget::All, {std::int32_t{3}});
    NetState moving;
    moving.position = {1.0f, 2.0f, 3.0f};
    browser.session.SendState(car, moving);
    desktop.session.SendState(desktopCar, moving);
    ASSERT_TRUE(net.PumpUntil([&] {
        return browser.seen.events.size() == 2 && desktop.seen.events.size() == 2 &&
               desktop.seen.rpcs.size() == 1 && !desktop.seen.states.empty() &&
               !browser.seen.states.empty();
    }));
    // Each sender's own order holds; the two senders' messages may interleave.
    const auto with = [](const std::vector<NetEvent>& events, std::uint8_t code) {
        for (const NetEvent& e : events) {
            if (e.code == code) return e;
        }
        return NetEvent{0, 0, {}};
    };
    EXPECT_EQ(with(browser.seen.events, 4).sender, 1);
    EXPECT_EQ(with(browser.seen.events, 6).sender, 2) << "to all comes back to the browser too";
    EXPECT_EQ(desktop.seen.events[0].code, 1);
    EXPECT_EQ(desktop.seen.events[0].sender, 2);
    EXPECT_EQ(desktop.seen.events[0].payload,
              (NetPayload{std::string("Webby"), std::int32_t{2}, std::int32_t{0}}));
    EXPECT_EQ(desktop.seen.events[1].code, 6);
    EXPECT_EQ(desktop.seen.events[1].sender, 2);
    ASSERT_EQ(desktop.seen.spawns.size(), 1u);
    ASSERT_EQ(browser.seen.spawns.size(), 1u);
    EXPECT_EQ(browser.seen.spawns[0].owner, 1);
    EXPECT_EQ(browser.seen.states[0].first, desktopCar);
    EXPECT_EQ(desktop.seen.spawns[0].owner, 2);
    EXPECT_EQ(desktop.seen.spawns[0].path, "Cars/Online/1");
    EXPECT_EQ(desktop.seen.rpcs[0].name, "ChangeColor");
    EXPECT_EQ(desktop.seen.states[0].first, car);
    EXPECT_EQ(desktop.seen.states[0].second.position, moving.position);

    // The browser's tab closes: the desktop player is told, as for any player.
    browser.session.Disconnect();
    ASSERT_TRUE(net.PumpUntil([&] { return desktop.seen.Saw("left 2"); }));
    EXPECT_EQ(desktop.session.PlayerCount(), 1);
    EXPECT_EQ(net.server().stats().players, 1u);
}

// Messages a browser never sends are logged and dropped; the connection and everybody else go
// on. A message split over frames (and interleaved with a ping) is one message.
TEST_P(WebSocketModes, BadMessagesAreDroppedAndTheConnectionGoesOn) {
    Loopback net(WithWebSocket(GetParam()));
    Client& desktop = net.InNewRoom();
    auto ws = Welcomed(net);
    ASSERT_TRUE(ws);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;  // on the socket as they are
        const char* logged;               // in the server's log
    };
    const std::vector<std::uint8_t> oversized(WireLimits::kMaxPacketBytes + 1, 0xEE);
    std::vector<std::uint8_t> oversizedInPieces;
    for (int i = 0; i < 3; ++i) {
        const auto piece =
            RawWebSocket::Frame(i == 0 ? RawWebSocket::kBinary : RawWebSocket::kContinuation,
                                std::vector<std::uint8_t>(2000, 0xEE), i == 2);
        oversizedInPieces.insert(oversizedInPieces.end(), piece.begin(), piece.end());
    }
    const std::string hello = "hello";
    const std::vector<Case> cases = {
        {"text", RawWebSocket::Frame(RawWebSocket::kText, {hello.begin(), hello.end()}),
         "a text message"},
        {"oversized", RawWebSocket::Frame(RawWebSocket::kBinary, oversized), "larger than 4096"},
        {"oversized in pieces", oversizedInPieces, "larger than 4096"},
        {"not a wire message", RawWebSocket::Frame(RawWebSocket::kBinary, {0xFF, 1, 2}),
         "malformed"},
        {"empty", RawWebSocket::Frame(RawWebSocket::kBinary, {}), "malformed"},
        // The library takes unmasked frames too; what they carry is checked like the rest.
        {"unmasked", RawWebSocket::Frame(RawWebSocket::kBinary, {0xFF, 1}, true, false),
         "malformed"},
    };
    for (const Case& c : cases) {
        net.serverLog().clear();
        ws->SendBytes(c.bytes);
        net.PumpUntil([&] { return net.ServerLogged(c.logged); });
        EXPECT_TRUE(net.ServerLogged(c.logged)) << c.what;
        // Still served: a lobby join in four frames with a ping between them is answered.
        ws->received.clear();
        const auto join = nettest::Message(MsgType::JoinLobby).Encode();
        ws->SendBytes(
            RawWebSocket::Frame(RawWebSocket::kBinary, {join.begin(), join.begin() + 1}, false));
        ws->SendBytes(RawWebSocket::Frame(RawWebSocket::kPing, {'p'}));
        ws->SendBytes(
            RawWebSocket::Frame(RawWebSocket::kContinuation, {join.begin() + 1, join.end()}));
        EXPECT_TRUE(net.PumpUntil([&] {
            ws->Service();
            return ws->Got(MsgType::LobbyJoined);
        })) << "after "
            << c.what;
        EXPECT_FALSE(ws->closed()) << c.what;
    }
    EXPECT_EQ(ws->pongs, std::vector<std::uint8_t>(cases.size(), 'p'));
    // And the desktop player still relays.
    desktop.session.RaiseEvent(2, {std::int32_t{1}}, NetTarget::All);
    EXPECT_TRUE(net.PumpUntil([&] { return desktop.seen.events.size() == 1; }));
}

// Frames that break the protocol itself close that connection, as the protocol asks; the
// server goes on serving the others. A frame that claims more than any message may hold is
// skipped as it comes, however long it runs, and costs no memory.
TEST(WebSocketListener, ProtocolViolationsCloseOnlyThatConnection) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool closes;
    };
    std::vector<std::uint8_t> hugeLength = {0x82, 0xFF};  // masked, 64-bit length
    for (int i = 0; i < 8; ++i) hugeLength.push_back(i == 0 ? 0x7F : 0xFF);
    hugeLength.insert(hugeLength.end(), {1, 2, 3, 4});  // the mask
    hugeLength.resize(hugeLength.size() + 256 * 1024, 0);
    const std::vector<Case> cases = {
        {"reserved opcode", RawWebSocket::Frame(3, {1, 2, 3}), true},
        {"fragmented ping", RawWebSocket::Frame(RawWebSocket::kPing, {1}, false), true},
        {"oversized ping",
         RawWebSocket::Frame(RawWebSocket::kPing, std::vector<std::uint8_t>(126, 1)), true},
        {"continuation with nothing to continue",
         RawWebSocket::Frame(RawWebSocket::kContinuation, {1, 2}), true},
        {"a length of 2^63 - 1", hugeLength, false},
    };
    Loopback net(WithWebSocket());
    Client& desktop = net.InNewRoom();
    Client& browser = BrowserClient(net);
    browser.session.JoinRandomRoom();
    ASSERT_TRUE(net.PumpUntil([&] { return browser.session.InRoom(); }));
    for (const Case& c : cases) {
        net.serverLog().clear();
        auto bad = Welcomed(net, "127.0.0.21");
        ASSERT_TRUE(bad) << c.what;
        bad->SendBytes(c.bytes);
        const auto closed = [&] {
            bad->Service();
            return bad->closed();
        };
        if (c.closes) {
            EXPECT_TRUE(net.PumpUntil(closed)) << c.what;
        } else {
            EXPECT_TRUE(net.PumpUntil([&] { return net.ServerLogged("larger than 4096"); }))
                << c.what;
            net.Pump(50);
            EXPECT_FALSE(closed()) << c.what;
        }
        bad.reset();
        const std::size_t before = desktop.seen.events.size();
        browser.session.RaiseEvent(2, {std::int32_t{1}}, NetTarget::Others);
        EXPECT_TRUE(net.PumpUntil([&] { return desktop.seen.events.size() == before + 1; }))
            << "relay after " << c.what;
    }
    EXPECT_TRUE(net.PumpUntil([&] { return net.server().stats().players == 2; }))
        << "every bad connection is gone";
}

// An address's connections are counted over ENet and WebSocket together, and the WebSocket
// listener refuses an upgrade once the address holds its share.
TEST(WebSocketListener, AnAddresssBudgetCountsBothTransports) {
    ServerOptions options = WithWebSocket();
    options.maxConnectionsPerAddress = 3;
    Loopback net(options);
    std::vector<std::unique_ptr<nettest::RawPeer>> enet;
    for (int i = 0; i < 2; ++i)
        enet.push_back(std::make_unique<nettest::RawPeer>(net.server().port(), "127.0.0.31"));
    net.extra.push_back([&] {
        for (auto& p : enet) p->Service();
    });
    ASSERT_TRUE(net.PumpUntil([&] { return net.server().stats().players == 2; }));
    auto third = Welcomed(net, "127.0.0.31");
    EXPECT_TRUE(third) << "two ENet connections and one WebSocket make three";
    auto fourth = std::make_unique<RawWebSocket>(net.server().webSocketPort(), "127.0.0.31");
    if (fourth->upgraded()) {
        // Upgraded before the logic counted: then the room logic refuses it.
        fourth->Send(nettest::Hello());
        net.PumpUntil([&] {
            fourth->Service();
            return fourth->closed();
        });
        EXPECT_FALSE(fourth->Got(MsgType::Welcome));
        EXPECT_TRUE(fourth->closed());
    }
    EXPECT_TRUE(net.ServerLogged("from that address already"));
    EXPECT_TRUE(Welcomed(net, "127.0.0.32")) << "another address is served";

    // A whole WebSocket share from one address: the listener itself refuses the next upgrade.
    ServerOptions wsOnly = WithWebSocket();
    wsOnly.maxConnectionsPerAddress = 2;
    Loopback ws(wsOnly);
    auto a = Welcomed(ws, "127.0.0.33");
    auto b = Welcomed(ws, "127.0.0.33");
    ASSERT_TRUE(a && b);
    RawWebSocket c(ws.server().webSocketPort(), "127.0.0.33");
    EXPECT_FALSE(c.upgraded());
    EXPECT_TRUE(ws.ServerLogged("WebSocket upgrade from 127.0.0.33 refused"));
}

}  // namespace
}  // namespace rh
