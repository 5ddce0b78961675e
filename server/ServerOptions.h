#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/ServerLog.h"

namespace rh {

// Everything the room server can be told at start.
struct ServerOptions {
    // One ENet host serves at most this many connections, and a server runs at most
    // kMaxListeners hosts (one I/O thread each when threaded).
    static constexpr int kConnectionsPerListener = 4095;
    static constexpr int kMaxListeners = 64;

    std::string address = "127.0.0.1";
    std::uint16_t port = 27850;  // 0 picks a free port
    int maxRooms = 1000;
    int maxPlayersPerRoom = 2;
    std::string configPath;  // the remote configuration document; empty serves nothing
    std::uint16_t httpPort = 27851;
    // A WebSocket port for browsers, carrying the same messages into the same rooms.
    bool webSocket = false;
    std::uint16_t webSocketPort = 27852;  // 0 picks a free port
    ServerLogLevel logLevel = ServerLogLevel::Info;

    // Clients must name this application and version in their hello.
    std::string appName = "Roadhop";
    std::string appVersion = "1";

    // Per-player message budgets; motion is counted apart from everything else.
    double messagesPerSecond = 60.0;
    double messageBurst = 120.0;
    double statesPerSecond = 60.0;
    double stateBurst = 60.0;
    int maxObjectsPerPlayer = 64;
    int helloTimeoutMs = 5000;

    // What one source address may hold, so one host cannot take the slots of everybody else;
    // 64 players behind one shared address (carrier NAT) can all play. A /24 holds at most
    // four addresses' worth, and at most a quarter of the room table, so a range of addresses
    // cannot multiply the budget without bound.
    int maxConnectionsPerAddress = 64;
    int maxRoomsPerAddress = 4;  // rooms waiting for players
    int joinsPerMinute = 120;    // rooms created and joined, per address
    int maxConnectionsPerRange = 256;
    int maxRoomsPerRange = 16;  // rooms waiting for players
    // Matchmaking's deadlines: a full room's master starts the match within the start limit, a
    // room waits alone at most the wait limit (its master then searches again), and no room
    // lives past its lifetime.
    int startLimitMs = 5000;
    int waitLimitMs = 30000;
    int roomLifetimeMs = 900000;
    // A connection that sends nothing this long is closed (outside a room only searching
    // counts: lobby messages alone do not keep it); a room none of whose players sent anything
    // this long is closed too.
    int idleTimeoutMs = 600000;
    int roomIdleTimeoutMs = 300000;
    // The whole log's budget; what goes over it is counted and the count logged.
    double logLinesPerSecond = 50.0;
    double logBurst = 500.0;

    // The configuration endpoint: open connections at most, and the time a client has to send
    // a whole request (and, kept alive, the next one).
    int httpMaxConnections = 64;
    int httpTimeoutMs = 5000;

    // Each listening port's network I/O on a thread of its own (the standalone server); the
    // room logic stays on the thread that calls Poll. Off, Poll does everything (embedded, tests).
    bool threadedIo = false;
    // With threadedIo: the hosts share the one port (the kernel spreads clients over their
    // sockets, each client always reaching the same one), so clients only need --port.
    // `ioThreads` hosts, 0 sizing it from the connections; never fewer than the connections need.
    bool sharedPort = false;
    int ioThreads = 0;

    // A room directory in Redis shared with other servers (empty host: this one works alone),
    // and the address clients redirected here connect to.
    std::string directoryHost;
    std::uint16_t directoryPort = 6379;
    std::string publicAddress;  // port 0: the port this server listens on
    int directoryTtlMs = 3000;  // listed this long without a heartbeat
    int ticketTtlMs = 10000;    // a redirect's ticket holds its room this long

    bool help = false;  // --help was given

    // The connections the rooms need, plus a margin for the lobby.
    std::size_t Connections() const;
    // Budgets of a /24: connections, rooms waiting for players, and all its rooms.
    int ConnectionsPerRange() const;
    int RoomsPerRange() const;
    int AllRoomsPerRange() const;

    // Parses the command line (argv[0] excluded), "--key value" or "--key=value". On a bad
    // option returns nothing and says why.
    static std::optional<ServerOptions> Parse(const std::vector<std::string>& args,
                                              std::string& error);
    static std::string Usage();
    // "HOST:PORT" with a port from 0 to 65535 and a host that fits a wire name.
    static bool SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port);
};

}  // namespace rh
