#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/net/NetIds.h"
#include "platform/net/WireLimits.h"
#include "server/Room.h"
#include "server/ServerPlayer.h"
#include "tests/net/NetTestKit.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::Loopback;
using nettest::Message;
using nettest::RawPeer;

// Raw peers from chosen loopback addresses, pumped with the loopback's server and clients.
class Hosts {
public:
    // The hook holds `this` and walks peers_ on each run, so peers added later are serviced
    // without a hook of their own. A Hosts must therefore stay at one address and outlive the last
    // pump of its Loopback.
    explicit Hosts(Loopback& net) : net_(net) {
        net_.extra.push_back([this] {
            for (auto& p : peers_) p->Service();
        });
    }

    // A connection from `from`; null when the server did not take it (refused or never up).
    RawPeer* Connect(const char* from) {
        // Held by pointer so that the RawPeer* handed out stays valid when the vector grows. A
        // refused peer stays in the list too and goes on being serviced.
        peers_.push_back(std::make_unique<RawPeer>(net_.server().port(), from));
        RawPeer& p = *peers_.back();
        // A refused connect shows up here as a wait that runs out.
        if (!net_.PumpUntil([&] { return p.connected(); })) return nullptr;
        p.Send(nettest::Hello());
        // Being turned away after the hello ends in a disconnect, so waiting for either spares the
        // full wait; the Welcome alone decides the result.
        net_.PumpUntil([&] { return p.Got(MsgType::Welcome) || p.disconnected(); });
        return p.Got(MsgType::Welcome) ? &p : nullptr;
    }

    // Sends `m` and waits for `yes` or `no`; true on `yes`.
    bool Ask(RawPeer& p, const NetMessage& m, MsgType yes, MsgType no) {
        // Earlier replies stay in `received`, so only those from this index on may count;
        // otherwise an old RoomJoined would answer a new CreateRoom. It is an index, not an
        // iterator, because the container grows while pumping.
        const std::size_t before = p.received.size();
        p.Send(m);
        const auto answered = [&](MsgType type) {
            return std::any_of(p.received.begin() + static_cast<std::ptrdiff_t>(before),
                               p.received.end(),
                               [&](const NetMessage& r) { return r.type == type; });
        };
        // When neither answer comes in time the result is false as well, so callers cannot tell
        // silence from a refusal.
        net_.PumpUntil([&] { return answered(yes) || answered(no); });
        return answered(yes);
    }

    bool CreateRoom(RawPeer& p) {
        return Ask(p, Message(MsgType::CreateRoom), MsgType::RoomJoined, MsgType::CreateRoomFailed);
    }

private:
    Loopback& net_;
    std::vector<std::unique_ptr<RawPeer>> peers_;
};

TEST(ServerLimits, TheTransportRefusesPacketsAboveTheWireLimitBeforeBufferingThem) {
    struct Case {
        std::size_t bytes;
        bool reachesTheServer;
    };
    const std::vector<Case> cases = {
        {WireLimits::kMaxPacketBytes, true},
        {WireLimits::kMaxPacketBytes + 1, false},
        {1 << 20, false},
    };
    for (const Case& c : cases) {
        Loopback net;
        Hosts hosts(net);
        RawPeer* peer = hosts.Connect("127.0.0.1");
        ASSERT_TRUE(peer);
        const auto before = net.server().stats().received;
        // Not a valid message: one that reaches the room logic is counted and logged malformed.
        peer->Send(std::vector<std::uint8_t>(c.bytes, 0xEE));
        net.PumpUntil([&] { return net.server().stats().received > before; });
        net.Pump(50);
        EXPECT_EQ(net.server().stats().received > before, c.reachesTheServer) << c.bytes;
        EXPECT_EQ(net.ServerLogged("malformed"), c.reachesTheServer) << c.bytes;
        // A refused one is named with its size and sender.
        EXPECT_EQ(
            net.ServerLogged("packet of " + std::to_string(c.bytes) + " bytes from 127.0.0.1:"),
            !c.reachesTheServer)
            << c.bytes;
    }
}

// One address may only hold so much; each row is tried up to its limit from one address, once
// more (refused), then from another address (served).
TEST(ServerLimits, OneAddressCannotTakeWhatOthersNeed) {
    // `set` lowers one option and `allowed` must equal the value it writes, because the loop below
    // expects exactly that many attempts to succeed. `limit` only labels failures.
    struct Row {
        const char* limit;
        std::function<void(ServerOptions&)> set;
        int allowed;
        // One attempt from `from`; true when the server granted it.
        std::function<bool(Hosts&, const char* from)> attempt;
    };
    const std::vector<Row> rows = {
        {"connections", [](ServerOptions& o) { o.maxConnectionsPerAddress = 3; }, 3,
         [](Hosts& h, const char* from) { return h.Connect(from) != nullptr; }},
        {"rooms", [](ServerOptions& o) { o.maxRoomsPerAddress = 2; }, 2,
         [](Hosts& h, const char* from) {
             // Each attempt opens a new connection, so the rooms have to be counted by address.
             // Three connections from one address must fit the default connection limit, and four
             // in the next row.
             RawPeer* p = h.Connect(from);
             return p && h.CreateRoom(*p);
         }},
        {"joins a minute", [](ServerOptions& o) { o.joinsPerMinute = 3; }, 3,
         [](Hosts& h, const char* from) {
             // Joining and leaving again and again; the budget is the address's, not the
             // connection's.
             RawPeer* p = h.Connect(from);
             const bool joined = p && h.CreateRoom(*p);
             // Leaving keeps the address in one room at a time, so it is the join budget and not
             // the room limit that stops the fourth attempt. RoomLeft stands for both answers
             // since no refusal is expected.
             if (joined)
                 h.Ask(*p, Message(MsgType::LeaveRoom), MsgType::RoomLeft, MsgType::RoomLeft);
             return joined;
         }},
    };
    for (const Row& row : rows) {
        ServerOptions options;
        row.set(options);
        Loopback net(options);
        Hosts hosts(net);
        for (int i = 0; i < row.allowed; ++i)
            EXPECT_TRUE(row.attempt(hosts, "127.0.0.7")) << row.limit << " attempt " << i;
        EXPECT_FALSE(row.attempt(hosts, "127.0.0.7")) << row.limit << " over the limit";
        EXPECT_TRUE(row.attempt(hosts, "127.0.0.8")) << row.limit << " from another address";
    }
}

// Each listener refuses connects past the limit itself, but an address's connections are spread
// over the listeners sharing the port, so the room logic counts them all together.
TEST(ServerLimits, AnAddresssConnectionsAreCountedAcrossListeners) {
    // Four listeners that each let three through could admit all twelve peers between them; only a
    // count shared by all of them brings that down to three.
    ServerOptions options;
    options.threadedIo = true;
    options.sharedPort = true;
    options.ioThreads = 4;
    options.maxConnectionsPerAddress = 3;
    Loopback net(options);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 12; ++i)
        peers.push_back(std::make_unique<RawPeer>(net.server().port(), "127.0.0.9"));
    // One flag per peer, so that the hook, which runs again and again, sends each hello once.
    std::vector<bool> greeted(peers.size(), false);
    net.extra.push_back([&] {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            peers[i]->Service();
            if (peers[i]->connected() && !greeted[i]) {
                peers[i]->Send(nettest::Hello());
                greeted[i] = true;
            }
        }
    });
    const auto welcomed = [&] {
        return std::count_if(peers.begin(), peers.end(),
                             [](const auto& p) { return p->Got(MsgType::Welcome); });
    };
    // A fourth welcome would end the wait early and fail the check below.
    net.PumpUntil([&] { return welcomed() > 3; });  // waits its full time when all is well
    EXPECT_EQ(welcomed(), 3);
    EXPECT_TRUE(net.ServerLogged("connections from that address already"))
        << "twelve connections over four listeners: some reach the logic's own count";
}

TEST(ServerLimits, IdleRoomsAndConnectionsAreClosedWhileActiveOnesStay) {
    ServerOptions options;
    // The room's timeout is half the connection's, so the test can see the room close while the
    // client is still connected.
    options.roomIdleTimeoutMs = 600;
    options.idleTimeoutMs = 1200;
    Loopback net(options);
    Client& idle = net.InNewRoom();
    Client& active = net.InNewRoom();
    int round = 0;
    // Every 50th run of the hook must come round in less than 600 ms, or the active room would
    // time out too. The event has no receiver, as the client is alone, yet sending it counts as
    // activity for both room and connection.
    net.extra.push_back([&] {
        if (++round % 50 == 0) active.session.RaiseEvent(1, {}, NetTarget::Others);
    });

    ASSERT_TRUE(net.PumpUntil([&] { return idle.seen.Saw("left room"); }));
    EXPECT_TRUE(net.ServerLogged("closed: nothing heard for"));
    EXPECT_TRUE(idle.session.IsConnected()) << "the room goes first, the connection later";
    ASSERT_TRUE(net.PumpUntil([&] { return !idle.session.IsConnected(); }));
    EXPECT_TRUE(net.ServerLogged("sent nothing for"));

    EXPECT_TRUE(active.session.InRoom());
    EXPECT_TRUE(active.session.IsConnected());
    EXPECT_EQ(net.server().stats().rooms, 1u);
}

TEST(ServerLimits, TheWholeLogKeepsToItsBudgetAndCountsWhatItDropped) {
    ServerLog log(ServerLogLevel::Debug);
    std::vector<std::string> lines;
    log.SetSink([&](ServerLogLevel, const std::string& l) { lines.push_back(l); });
    // The log reads this variable as its clock, so time moves only where the test moves it and the
    // counts below are exact.
    std::uint64_t now = 1000;
    log.SetClock([&] { return now; });
    log.SetBudget(10.0, 5.0);

    // All 100 lines fall on the same instant: the burst lets 5 through and the other 95 are
    // dropped.
    for (int i = 0; i < 100; ++i) log.Warning("line " + std::to_string(i));
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(log.droppedLines(), 95u);
    // The report is written although the budget is spent. It clears what is still to be reported,
    // while droppedLines() keeps the running total.
    log.ReportDropped();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "log over its budget: 95 lines dropped");
    log.ReportDropped();
    EXPECT_EQ(lines.size(), 6u) << "a count is written once";

    log.Info("dropped");  // the budget is spent
    now += 1000;          // ten more lines' worth, capped at the burst
    for (int i = 0; i < 20; ++i) log.Info("later " + std::to_string(i));
    // Six lines from before, one report and "later 0" to "later 4" make twelve, so the report does
    // not use up one of the five lines. The other 15 are dropped.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], "log over its budget: 1 lines dropped") << "reported before the next line";
    EXPECT_EQ(lines[7], "later 0");
    EXPECT_EQ(log.droppedLines(), 95u + 1u + 15u);
}

TEST(ServerLimits, ManyNoisyConnectionsTogetherStayWithinTheLogBudget) {
    ServerOptions options;
    options.logLinesPerSecond = 2;
    options.logBurst = 10;
    Loopback net(options);
    Hosts hosts(net);
    std::vector<RawPeer*> noisy;
    for (const char* from : {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14"}) {
        noisy.push_back(hosts.Connect(from));
        ASSERT_TRUE(noisy.back());
    }
    // Taken after the connects, so that lines they caused are not counted.
    const std::size_t before = net.serverLog().size();
    // Each connection alone stays within its own line budget (20 at once).
    for (RawPeer* p : noisy)
        for (int i = 0; i < 15; ++i) p->Send(std::vector<std::uint8_t>{0xFF, 0x01});
    // A dropped packet counts in the stats even when its log line is held back, so all 4 * 15 = 60
    // must show here.
    net.PumpUntil([&] { return net.server().stats().dropped >= 60; });
    EXPECT_EQ(net.server().stats().dropped, 60u);
    net.PumpUntil([&] { return net.ServerLogged("lines dropped"); });
    const std::size_t written = net.serverLog().size() - before;
    // The bound leaves room for some seconds of refill and for the reports themselves, yet is half
    // of what one line per drop would give.
    EXPECT_LT(written, 30u) << "60 drops, 10 lines of burst and 2 a second";
    EXPECT_TRUE(net.ServerLogged("lines dropped"));
}

TEST(ServerLimits, ActorNumbersAndSoViewIdsNeverRunOutInALongLivedRoom) {
    Room room("room-1", 2, true, true);
    ServerPlayer resident(nullptr, 1, 0, 1, 1, 1, 1);
    room.Add(&resident);
    bool masterChanged = false;
    std::set<std::int32_t> seen;
    // More than two rounds of the number range, so numbers given back by earlier visitors must be
    // handed out again while the resident's is skipped.
    for (int join = 0; join < 2 * NetIds::kMaxActorNumber + 10; ++join) {
        ServerPlayer visitor(nullptr, 2, 0, 1, 1, 1, 1);
        const std::int32_t actor = room.Add(&visitor);
        ASSERT_GE(actor, 1) << "join " << join;
        ASSERT_LE(actor, NetIds::kMaxActorNumber) << "join " << join;
        ASSERT_NE(actor, resident.actor) << "join " << join;
        // The last view id of the newest actor still fits and still names that actor.
        const std::int32_t lastView =
            actor * NetIds::kViewIdsPerActor + NetIds::kViewIdsPerActor - 1;
        ASSERT_EQ(NetIds::OwnerOf(lastView), actor);
        seen.insert(actor);
        // The room was given a pointer to a local, so the visitor has to leave before the loop
        // body ends.
        room.Remove(&visitor, masterChanged);
        ASSERT_TRUE(room.Joinable()) << "join " << join;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(NetIds::kMaxActorNumber - 1))
        << "every number but the resident's comes round";
}

// The longest input each fuzz target is given, as scripts/fuzz-packets runs it; a seed past it
// is cut short and means nothing.
std::map<std::string, std::size_t> FuzzMaxLengths() {
    std::ifstream in("scripts/fuzz-packets");
    std::map<std::string, std::size_t> out;
    std::string word, target;
    while (in >> word) {
        if (word.rfind("server/fuzz/", 0) == 0) target = word;
        if (!target.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
            out[target] = std::stoul(word);
            target.clear();
        }
    }
    return out;
}

TEST(ServerLimits, EverySeedOfBothFuzzTargetsIsWithinItsLengthLimit) {
    const auto limits = FuzzMaxLengths();
    ASSERT_EQ(limits.size(), 2u);
    for (const auto& [corpus, maxLen] : limits) {
        int seeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            EXPECT_LE(std::filesystem::file_size(entry.path()), maxLen) << entry.path();
            ++seeds;
        }
        EXPECT_GE(seeds, 3) << corpus;
    }
}

// The fuzz target starts from these; a seed that stopped meaning what its name says would leave
// that limit's edge unexplored.
TEST(ServerLimits, TheFuzzSeedsSitOnTheLimits) {
    int seeds = 0;
    // The path is relative, so the test must run from the directory that holds server/; the
    // iterator throws if the folder is not found.
    for (const auto& entry : std::filesystem::directory_iterator("server/fuzz/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string name = entry.path().filename().string();
        std::string error;
        const auto m = NetMessage::Decode(bytes.data(), bytes.size(), &error);
        // File names are the contract: a seed with "over-limit" in its name must fail to decode
        // and any other must decode, so a new seed has to be named accordingly.
        EXPECT_EQ(m.has_value(), name.find("over-limit") == std::string::npos) << name << error;
        if (name.find("at-limit") != std::string::npos) {
            EXPECT_EQ(bytes.size(), WireLimits::kMaxPacketBytes) << name;
        }
        if (m && name.find("last-view-id") != std::string::npos) {
            EXPECT_EQ(NetIds::OwnerOf(m->viewId), NetIds::kMaxActorNumber) << name;
        }
        ++seeds;
    }
    // Without a minimum an emptied corpus would pass, as the loop would check nothing.
    EXPECT_GE(seeds, 9);
}

}  // namespace
}  // namespace rh
