/*
 * Runs small clusters of room servers against one Redis and checks that players on different
 * servers can end up in the same room. Client sessions play the game's side, while raw peers speak
 * single protocol messages where a test has to see a redirect or a ticket itself. Nothing advances
 * unless the cluster is pumped, so a test sends a request and then polls a condition with
 * PumpUntil; some of those conditions also take the client's next step. Server state is read from
 * three places: the servers' stats, their logs and the keys in Redis. What one server publishes
 * reaches the others with a delay, so tests wait for a listed room before searching from
 * elsewhere.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "server/RoomDirectory.h"
#include "tests/net/DirectoryCluster.h"
#include "tests/support/ChildProcess.h"

namespace rh {
namespace {

using nettest::Client;
using nettest::DirectoryCluster;
using nettest::RawPeer;

// A random join the lobby's way: on failure the player opens a room of its own.
void Search(Client& c) {
    // Sends the request and no more. The fallback to a room of its own sits in SearchEnded, so a
    // caller has to keep polling that, or a failed search leaves the player without a room.
    c.session.JoinRandomRoom();
}

// A polling condition with a side effect: the first call after a failed join sends the create, and
// a later call returns true once the room is entered.
bool SearchEnded(Client& c) {
    if (c.session.InRoom()) return true;
    if (c.seen.Saw("join random failed") && !c.seen.Saw("create sent")) {
        // The marker goes into the same list as the session's callbacks, so repeated polls send
        // one create. A test comparing the whole list sees it too, and a second search by this
        // client would not create again.
        c.seen.calls.push_back("create sent");
        c.session.CreateRoom(RoomOptions{0, true, true});
    }
    return false;
}

// Throws instead of asserting, because gtest's ASSERT macros return without a value and so cannot
// be used in a function that returns one.
Client& AloneInRoom(DirectoryCluster& cluster, int instance) {
    Client& c = cluster.InLobby(instance);
    c.session.CreateRoom(RoomOptions{0, true, true});
    if (!cluster.PumpUntil([&] { return c.session.InRoom(); }))
        throw std::runtime_error("no room created");
    return c;
}

TEST(RoomDirectory, PlayersOnTwoServersMeetInOneRoomAndTrade) {
    DirectoryCluster cluster(2);
    Client& a = cluster.InLobby(0);
    Search(a);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(a); }));
    EXPECT_TRUE(a.seen.Saw("created room"));
    // Being in the room does not mean Redis lists it yet. If b searched before that, it could find
    // nothing and open a second room.
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.redis().Count(cluster.OpenKey(0)) == 1; }));

    Client& b = cluster.InLobby(1);
    Search(b);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(b); })) << cluster.Log(1);
    // The move to the room's server is not the game's business: the same callbacks as on one.
    EXPECT_EQ(b.seen.calls, (std::vector<std::string>{"connected", "joined lobby", "joined room"}));
    EXPECT_TRUE(b.session.IsConnected());
    EXPECT_TRUE(b.session.InLobby());
    EXPECT_EQ(b.session.RoomName(), a.session.RoomName());
    // Actor numbers follow the order of entry into the room, so b is 2 although it is the first
    // client of its own server.
    EXPECT_EQ(b.session.LocalActor(), 2);
    ASSERT_TRUE(cluster.PumpUntil([&] { return a.seen.Saw("entered 2"); }));

    a.session.RaiseEvent(7, {std::string("from a")}, NetTarget::Others);
    b.session.RaiseEvent(8, {std::int32_t{42}}, NetTarget::Others);
    // Others leaves out the sender, so each side ends with exactly one event, the other's.
    ASSERT_TRUE(
        cluster.PumpUntil([&] { return a.seen.events.size() == 1 && b.seen.events.size() == 1; }));
    EXPECT_EQ(b.seen.events[0].code, 7);
    EXPECT_EQ(b.seen.events[0].sender, 1);
    EXPECT_EQ(a.seen.events[0].code, 8);
    EXPECT_EQ(a.seen.events[0].sender, 2);

    // The room lives on the first server only, and is no longer offered once full.
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.server(1).stats().players == 0; }));
    // Both connections now count on server 0. The wait above is needed because b's old connection
    // to server 1 may end a little after it has joined.
    EXPECT_EQ(cluster.server(0).stats().players, 2u);
    EXPECT_EQ(cluster.server(1).stats().rooms, 0u);
    EXPECT_EQ(cluster.redis().Count(cluster.OpenKey(0)), 0);
}

// A raw connection's random join, answered by a redirect.
NetMessage RedirectFrom(DirectoryCluster& cluster, RawPeer& peer) {
    // The peer has to be connected already; the test waits for that before calling. Hello goes
    // ahead of the join, as it does in Present.
    peer.Send(nettest::Hello());
    peer.Send(nettest::Message(MsgType::JoinRandom));
    // A failed join ends the wait early too. The result of PumpUntil is not needed: after a
    // failure or a timeout alike, the loop below finds no redirect and the function throws.
    cluster.PumpUntil([&] {
        peer.Service();
        return peer.Got(MsgType::Redirect) || peer.Got(MsgType::JoinRandomFailed);
    });
    for (const NetMessage& m : peer.received) {
        if (m.type == MsgType::Redirect) return m;
    }
    throw std::runtime_error("no redirect");
}

// What presenting a ticket at an instance brings: "joined" or the failure's reason.
std::string Present(DirectoryCluster& cluster, int instance, const std::string& ticket) {
    // A new connection for each call, so a ticket is shown by someone other than the peer that was
    // given it, and answers to an earlier attempt cannot be mistaken for this one's.
    RawPeer peer(cluster.server(instance).port());
    cluster.PumpUntil([&] {
        peer.Service();
        return peer.connected();
    });
    peer.Send(nettest::Hello());
    NetMessage join = nettest::Message(MsgType::JoinTicket);
    join.ticket = ticket;
    peer.Send(join);
    // Stays as the result if the wait times out, so the comparison in the test fails with a
    // readable text.
    std::string outcome = "no answer";
    cluster.PumpUntil([&] {
        peer.Service();
        for (const NetMessage& m : peer.received) {
            if (m.type == MsgType::RoomJoined) outcome = "joined";
            // A refused ticket is answered with the same message type as a failed random join; the
            // reason tells them apart.
            if (m.type == MsgType::JoinRandomFailed) outcome = m.reason;
        }
        return outcome != "no answer";
    });
    return outcome;
}

// Three rooms on server 0 give three tickets, each spent differently: the first properly, the
// second at the wrong server, the third left to expire. The first is issued before the other two
// are asked for, so all of that has to fit into its 800 ms lifetime.
TEST(RoomDirectory, TicketsAreSecretSingleUseShortLivedAndBoundToTheirServer) {
    ServerOptions options;
    options.ticketTtlMs = 800;
    DirectoryCluster cluster(2, options);
    AloneInRoom(cluster, 0);
    AloneInRoom(cluster, 0);
    AloneInRoom(cluster, 0);
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.redis().Count(cluster.OpenKey(0)) == 3; }));

    std::vector<std::string> tickets;
    // The askers stay connected to server 1 until the test ends, so their going away plays no part
    // in what happens to the tickets.
    std::vector<std::unique_ptr<RawPeer>> askers;
    for (int i = 0; i < 3; ++i) {
        askers.push_back(std::make_unique<RawPeer>(cluster.server(1).port()));
        ASSERT_TRUE(cluster.PumpUntil([&] {
            askers.back()->Service();
            return askers.back()->connected();
        }));
        const NetMessage redirect = RedirectFrom(cluster, *askers.back());
        // The rooms were opened on server 0, so the redirect has to name that server although
        // server 1 was asked.
        EXPECT_EQ(redirect.address, "127.0.0.1:" + std::to_string(cluster.server(0).port()));
        EXPECT_TRUE(RoomDirectory::IsTicket(redirect.ticket)) << redirect.ticket;
        tickets.push_back(redirect.ticket);
    }
    // Handing out a ticket takes the room off the open list at once, before anyone uses it: three
    // rooms less three redirects leaves 0.
    EXPECT_EQ(cluster.redis().Count(cluster.OpenKey(0)), 0) << "taken rooms are held for them";

    EXPECT_EQ(Present(cluster, 0, tickets[0]), "joined");
    EXPECT_EQ(Present(cluster, 0, tickets[0]), "ticket not valid") << "used twice";
    // Has to come before the attempt at server 0 below, which checks that showing the ticket at
    // the wrong server has already used it up.
    EXPECT_EQ(Present(cluster, 1, tickets[1]), "ticket not valid") << "shown at the wrong server";
    EXPECT_EQ(Present(cluster, 0, tickets[1]), "ticket not valid") << "that spent it";
    EXPECT_EQ(Present(cluster, 0, std::string(32, 'a')), "ticket not valid") << "made up";
    EXPECT_EQ(Present(cluster, 0, "../../etc"), "ticket not valid") << "not even a ticket";

    // Unclaimed, the third expires and its room is offered again.
    cluster.PumpFor(1.0);
    // The second pumped above is longer than the 800 ms lifetime, whatever time the earlier steps
    // took.
    EXPECT_EQ(Present(cluster, 0, tickets[2]), "ticket not valid") << "expired";
    // At least one, not exactly one: the room behind the ticket spent at the wrong server may be
    // offered again as well.
    EXPECT_TRUE(cluster.PumpUntil([&] { return cluster.redis().Count(cluster.OpenKey(0)) >= 1; }));

    for (const std::string& ticket : tickets) {
        // The servers' logs and the names of the Redis keys are searched for the ticket text,
        // whether the ticket was used, misused or left to expire.
        for (int i = 0; i < cluster.size(); ++i)
            EXPECT_EQ(cluster.Log(i).find(ticket), std::string::npos) << "logged by server " << i;
        for (const std::string& key : cluster.redis().Keys("*"))
            EXPECT_EQ(key.find(ticket), std::string::npos) << "stored in the clear: " << key;
    }
}

TEST(RoomDirectory, TwoHundredPlayersOverThreeServersEndInFullRoomsOfTwo) {
    ServerOptions options;
    // Two hundred clients run in one process and as many as 80 start on one server (20 + 60), so
    // the limits per address and per minute are set far above what the test needs.
    options.maxConnectionsPerAddress = 1000;
    options.maxRoomsPerAddress = 1000;
    options.joinsPerMinute = 100000;
    DirectoryCluster cluster(3, options);
    // Uneven on purpose: most joiners search where few rooms are, so they are sent elsewhere.
    const int creatorsOn[3] = {50, 30, 20};
    // Both rows add up to 100. Server 2 has 60 searchers for 20 rooms of its own, so at least 40
    // of them must end up on another server.
    const int joinersOn[3] = {10, 30, 60};
    // Pointers are kept while more clients are added, so the cluster must not move clients it has
    // already handed out.
    std::vector<Client*> creators, joiners;
    for (int i = 0; i < 3; ++i) {
        for (int n = 0; n < creatorsOn[i]; ++n) creators.push_back(&cluster.AddClient(i));
        for (int n = 0; n < joinersOn[i]; ++n) joiners.push_back(&cluster.AddClient(i));
    }
    auto all = [](const std::vector<Client*>& cs, auto&& test) {
        return std::all_of(cs.begin(), cs.end(), [&](Client* c) { return test(*c); });
    };
    ASSERT_TRUE(cluster.PumpUntil([&] {
        return all(creators, [](Client& c) { return c.session.IsConnected(); }) &&
               all(joiners, [](Client& c) { return c.session.IsConnected(); });
    }));
    for (Client* c : creators) c->session.CreateRoom(RoomOptions{0, true, true});
    // Every room has to be listed before the first search. A joiner that came too early could
    // fail, and the test expects no failure at all.
    ASSERT_TRUE(cluster.PumpUntil([&] {
        long long open = 0;
        for (int i = 0; i < 3; ++i) open += cluster.redis().Count(cluster.OpenKey(i));
        return open == 100;
    }));

    for (Client* c : joiners) c->session.JoinRandomRoom();  // all at once
    // A count of 2 seen by all 200 clients means 100 full rooms. The wait is given 20 seconds
    // because so many moves run side by side.
    ASSERT_TRUE(cluster.PumpUntil(
        [&] {
            return all(joiners, [](Client& c) { return c.session.PlayerCount() == 2; }) &&
                   all(creators, [](Client& c) { return c.session.PlayerCount() == 2; });
        },
        20.0));
    for (Client* c : joiners) EXPECT_FALSE(c->seen.Saw("join random failed"));
    // Every creator holds one joiner and every joiner is somewhere: nobody was taken twice.
    auto total = [&](std::size_t RoomServer::Stats::*field) {
        // The pointer to member lets one sum serve both players and rooms over the three servers.
        std::size_t n = 0;
        for (int i = 0; i < 3; ++i) n += cluster.server(i).stats().*field;
        return n;
    };
    // A redirected client can briefly be counted on two servers, so the total may pass 200 before
    // it settles there.
    EXPECT_TRUE(cluster.PumpUntil([&] { return total(&RoomServer::Stats::players) == 200; }))
        << total(&RoomServer::Stats::players) << " connections";
    EXPECT_EQ(total(&RoomServer::Stats::rooms), 100u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cluster.redis().Count(cluster.OpenKey(i)), 0);
    // The 20 creators on server 2 stay where their rooms are and their joiners come on top, so 20
    // is a lower bound.
    EXPECT_GE(cluster.server(2).stats().players, 20u) << "its rooms' players stay with it";
}

// The port in the address is 0, which makes the system choose a free one. The socket is closed
// again so that the server can bind that number; nothing reserves it in the meantime.
std::uint16_t FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Overwrites the address with the port the system chose, in network byte order, hence the
    // ntohs on return.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

TEST(RoomDirectory, AKilledServerDropsOutWithItsRoomsWhenItsHeartbeatExpires) {
    DirectoryCluster cluster(1);
    const std::uint16_t port = FreeUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const auto output = std::filesystem::temp_directory_path() /
                        ("roadhop-killed-server-" + std::to_string(port) + ".log");
    // A process of its own can be killed without running any shutdown code and without ending the
    // test. The port is picked beforehand because the public address has to be on the command
    // line.
    auto killed = std::make_unique<test::ChildProcess>(
        test::ChildProcess::Built("roadhop-server"),
        std::vector<std::string>{"--port", std::to_string(port), "--directory",
                                 cluster.redis().Url(), "--public-address", address,
                                 "--directory-ttl", std::to_string(DirectoryCluster::kTtlMs)},
        output);
    // The test is not told the new server's id. It takes the instance key that does not belong to
    // the cluster's own server.
    std::string instanceKey;
    ASSERT_TRUE(cluster.PumpUntil([&] {
        for (const std::string& key : cluster.redis().Keys("Roadhop:1:instance:*"))
            if (key != cluster.InstanceKey(0)) instanceKey = key;
        return !instanceKey.empty();
    })) << killed->Output();
    EXPECT_EQ(cluster.redis().Command({"GET", instanceKey}), address);
    // Both keys end in the same id, so Roadhop:1:instance:f00d goes with Roadhop:1:open:f00d.
    const std::string openKey =
        "Roadhop:1:open:" + instanceKey.substr(std::string("Roadhop:1:instance:").size());

    // This client is made outside the cluster, so the condition below has to service its session
    // itself.
    nettest::Client there;
    NetSettings settings;
    settings.port = port;
    there.session.SetWarningLog([](const std::string&) {});
    there.session.Connect(settings);
    ASSERT_TRUE(cluster.PumpUntil([&] {
        there.session.Service(0);
        // The condition runs many times; the marker keeps it from sending the create more than
        // once.
        if (there.session.IsConnected() && !there.seen.Saw("create sent")) {
            there.seen.calls.push_back("create sent");
            there.session.CreateRoom(RoomOptions{0, true, true});
        }
        return cluster.redis().Count(openKey) == 1;
    }));

    killed.reset();  // SIGKILL: no goodbye to the directory
    // Both keys have to go: a list of open rooms outliving its instance key would still offer
    // rooms on a dead server. The limit is three heartbeat lifetimes, turned from milliseconds
    // into seconds.
    EXPECT_TRUE(cluster.PumpUntil(
        [&] {
            return cluster.redis().Command({"EXISTS", instanceKey}) == "0" &&
                   cluster.redis().Command({"EXISTS", openKey}) == "0";
        },
        3.0 * DirectoryCluster::kTtlMs / 1000.0));
    // Nobody is sent to it any more.
    Client& c = cluster.InLobby(0);
    c.session.JoinRandomRoom();
    ASSERT_TRUE(cluster.PumpUntil([&] { return c.seen.Saw("join random failed"); }));
    // SearchEnded is not polled here, so no room of its own follows the failure.
    EXPECT_FALSE(c.session.InRoom());
    std::filesystem::remove(output);
}

TEST(RoomDirectory, ServersMatchAloneWhileRedisIsDownAndRejoinWhenItIsBack) {
    DirectoryCluster cluster(2);
    cluster.redis().Stop();
    ASSERT_TRUE(cluster.PumpUntil(
        [&] { return !cluster.server(0).directoryUp() && !cluster.server(1).directoryUp(); }));

    // Alone, the first server still matches its own players.
    Client& a = cluster.InLobby(0);
    // With an empty server a's search fails and it opens a room, b then fills that room, and the
    // third player finds nothing open and waits alone.
    Search(a);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(a); }));
    Client& b = cluster.InLobby(0);
    Search(b);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(b); }));
    EXPECT_EQ(b.session.RoomName(), a.session.RoomName());
    Client& waiting = cluster.InLobby(0);
    Search(waiting);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(waiting); }));
    EXPECT_EQ(waiting.session.PlayerCount(), 1);

    cluster.PumpFor(1.0);  // several reconnection attempts
    // Once joined, once lost: the attempts since say nothing.
    for (int i = 0; i < 2; ++i) {
        // The line about the loss matches both searches, so 2 and 1 stand for one line on joining
        // and one on losing the directory.
        EXPECT_EQ(cluster.Logged(i, "room directory at"), 2) << cluster.Log(i);
        EXPECT_EQ(cluster.Logged(i, "lost"), 1) << cluster.Log(i);
    }

    cluster.redis().Start();
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.AllUp(); }));
    EXPECT_EQ(cluster.Logged(0, "is back as instance"), 1);
    // The room opened meanwhile is offered again; the full one is not.
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.redis().Count(cluster.OpenKey(0)) == 1; }));
    Client& d = cluster.InLobby(1);
    // Searching from the other server shows that the meeting goes through the directory again and
    // not through server 0's own matching.
    Search(d);
    ASSERT_TRUE(cluster.PumpUntil([&] { return SearchEnded(d); }));
    EXPECT_TRUE(cluster.PumpUntil([&] { return waiting.session.PlayerCount() == 2; }));
    EXPECT_EQ(d.session.RoomName(), waiting.session.RoomName());
}

// A quick match as the lobby makes it, going on when the server closes its room under it.
struct QuickMatcher {
    Client& c;
    // True while the current search has already asked for a room. Leaving a room clears it, so
    // each new search may create once.
    bool created = false;
    // How many "left room" callbacks have been dealt with. A higher count in the call list means
    // that the server has closed the room since the last step.
    std::size_t roomsLeft = 0;
    // One step; true once it shares a room with another player.
    bool Step() {
        const auto left = std::count(c.seen.calls.begin(), c.seen.calls.end(), "left room");
        if (static_cast<std::size_t>(left) > roomsLeft) {
            roomsLeft = static_cast<std::size_t>(left);
            created = false;
            c.seen.calls.push_back("searching again");
            c.session.JoinRandomRoom();
        }
        // Both searches run from the end, so the smaller iterator is the later call. After "join
        // random failed", "left room", "searching again" the failure is at 2 and the marker at 0:
        // that failure is old and creates nothing. Without any marker, `again` is rend and the
        // first failure counts.
        const auto failed =
            std::find(c.seen.calls.rbegin(), c.seen.calls.rend(), "join random failed");
        const auto again = std::find(c.seen.calls.rbegin(), c.seen.calls.rend(), "searching again");
        if (!created && !c.session.InRoom() && failed != c.seen.calls.rend() && failed < again) {
            created = true;
            c.session.CreateRoom(RoomOptions{2, true, true});
        }
        return c.session.PlayerCount() == 2;
    }
};

// Two players left waiting alone on two servers meet: ones that searched in the same instant,
// and ones that opened their rooms while the directory was away.
TEST(RoomDirectory, PlayersWaitingAloneOnTwoServersMeet) {
    for (bool outage : {false, true}) {
        DirectoryCluster cluster(2);
        ASSERT_TRUE(cluster.PumpUntil([&] { return cluster.AllUp(); }));
        if (outage) {
            // Both servers must have noticed the outage before the searches start, so that each
            // player is matched by its own server alone.
            cluster.redis().Stop();
            ASSERT_TRUE(cluster.PumpUntil([&] {
                return !cluster.server(0).directoryUp() && !cluster.server(1).directoryUp();
            }));
        }
        QuickMatcher a{cluster.InLobby(0)};
        QuickMatcher b{cluster.InLobby(1)};
        a.c.session.JoinRandomRoom();
        b.c.session.JoinRandomRoom();
        ASSERT_TRUE(cluster.PumpUntil([&] {
            a.Step();
            b.Step();
            return a.c.session.InRoom() && b.c.session.InRoom();
        }));
        if (outage) {
            // Two rooms of one give 1 + 1 = 2; had they met already, the sum would be 4.
            EXPECT_EQ(a.c.session.PlayerCount() + b.c.session.PlayerCount(), 2)
                << "each alone meanwhile";
            cluster.PumpFor(0.5);
            cluster.redis().Start();
        }
        ASSERT_TRUE(cluster.PumpUntil(
            [&] {
                // Both steps run before the results are combined. Written as one && expression, b
                // would stand still for as long as a was not done.
                const bool aDone = a.Step(), bDone = b.Step();
                return aDone && bDone;
            },
            10.0))
            << "outage " << outage << "\n"
            << cluster.Log(0) << "\n"
            << cluster.Log(1);
        // Nobody else is on either server: each is with the other. The younger room gave way,
        // once; searching in the same instant they may also have met at once.
        const int moved =
            cluster.Logged(0, "an older room waits") + cluster.Logged(1, "an older room waits");
        // If both rooms gave way to each other the sum would be 2, and the players could go on
        // missing each other.
        EXPECT_LE(moved, 1);
        if (outage) {
            // After an outage each player sits in a room of its own, so meeting takes exactly one
            // move.
            EXPECT_EQ(moved, 1);
        }
    }
}

TEST(RoomDirectory, DamagedDirectoryDataIsLoggedAndTheSearchStillEnds) {
    // Another instance, as nothing of ours would write it.
    const std::vector<std::string> listed = {"ZADD", "Roadhop:1:instances", "99999999999999",
                                             "f00d"};
    // In the first case the open list is a plain string where Redis expects a sorted set, so
    // taking a room from it fails. In the second the take can succeed, and the trouble shows when
    // the address is read.
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> writes;
        const char* logged;
    } cases[] = {
        {"open rooms of the wrong type",
         {listed,
          {"SET", "Roadhop:1:instance:f00d", "127.0.0.1:9", "PX", "60000"},
          {"SET", "Roadhop:1:open:f00d", "junk"}},
         "unexpected reply to a room take"},
        {"an address that is no address",
         {listed,
          {"SET", "Roadhop:1:instance:f00d", "no address; rm -rf", "PX", "60000"},
          {"ZADD", "Roadhop:1:open:f00d", "1", "room-9"}},
         "has a bad address"},
    };
    for (const auto& c : cases) {
        DirectoryCluster cluster(1);
        // Written after the server has started and before the player searches, so the search is
        // what runs into the damage.
        for (const auto& write : c.writes) cluster.redis().Command(write);
        Client& joiner = cluster.InLobby(0);
        Search(joiner);
        // SearchEnded is true once the player is in a room, so this also shows that it can still
        // open its own after the failure.
        EXPECT_TRUE(cluster.PumpUntil([&] { return SearchEnded(joiner); })) << c.what;
        EXPECT_TRUE(joiner.seen.Saw("join random failed")) << c.what;
        EXPECT_GE(cluster.Logged(0, c.logged), 1) << c.what << "\n" << cluster.Log(0);
    }
}

TEST(RoomDirectory, OptionsNameTheDirectoryAndThePublicAddressTogether) {
    std::string error;
    // Covers both spellings, a value as the next argument and a value after an equals sign.
    const auto o = ServerOptions::Parse({"--directory", "redis://10.1.2.3:6380", "--public-address",
                                         "play.example.org:27850", "--directory-ttl=900"},
                                        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->directoryHost, "10.1.2.3");
    EXPECT_EQ(o->directoryPort, 6380);
    EXPECT_EQ(o->publicAddress, "play.example.org:27850");
    EXPECT_EQ(o->directoryTtlMs, 900);
    EXPECT_TRUE(ServerOptions::Parse({}, error)->directoryHost.empty()) << "alone by default";

    // Each entry pairs the arguments with the exact error text. The numbers 99 and 600001 lie one
    // step outside the accepted ranges.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--directory", "redis://10.1.2.3:6380"},
         "--directory and --public-address go together: redirected clients need the address"},
        {{"--public-address", "10.0.0.1:27850"},
         "--directory and --public-address go together: redirected clients need the address"},
        {{"--directory", "http://10.1.2.3:6380"},
         "--directory: expected redis://HOST:PORT, got http://10.1.2.3:6380"},
        {{"--directory", "redis://10.1.2.3:0"},
         "--directory: expected redis://HOST:PORT, got redis://10.1.2.3:0"},
        {{"--public-address", "a b:1"}, "--public-address: expected HOST:PORT, got a b:1"},
        {{"--public-address", "host"}, "--public-address: expected HOST:PORT, got host"},
        {{"--directory-ttl", "99"}, "--directory-ttl: expected 100 to 600000, got 99"},
        {{"--ticket-ttl", "600001"}, "--ticket-ttl: expected 500 to 600000, got 600001"},
    };
    // The one error string is reused, so every failing parse has to replace the text left by the
    // one before.
    for (const auto& [args, message] : bad) {
        EXPECT_FALSE(ServerOptions::Parse(args, error));
        EXPECT_EQ(error, message);
    }
}

}  // namespace
}  // namespace rh
