#pragma once

#include <cstdint>
#include <string>

#include "server/RateLimiter.h"

typedef struct _ENetPeer ENetPeer;

namespace rh {

class Room;
class Listener;

// One connection as the server sees it.
struct ServerPlayer {
    ServerPlayer(ENetPeer* p, std::uint32_t connectionId, std::uint64_t nowMs, double messageRate,
                 double messageBurst, double stateRate, double stateBurst)
        : peer(p),
          id(connectionId),
          connectedAtMs(nowMs),
          messages(messageRate, messageBurst),
          states(stateRate, stateBurst) {}

    ENetPeer* peer;
    Listener* host = nullptr;     // the listener the connection came in on
    std::uint32_t connectId = 0;  // tells this connection from a later one in the same slot
    std::uint32_t id;             // for log lines; never reused while the server runs
    std::uint64_t connectedAtMs;
    std::uint64_t lastMessageMs = connectedAtMs;
    std::uint32_t address = 0;  // IPv4, network order
    bool counted = false;       // holds one of its address's connections; false when refused
    bool welcomed = false;
    bool inLobby = false;
    Room* room = nullptr;
    std::int32_t actor = 0;  // valid while in a room
    RateLimiter messages;
    RateLimiter states;
    RateLimiter logLines{10.0, 20.0};
    int suppressedLogLines = 0;
    // A join waiting on the room directory: a random join's take, or a redirect's ticket.
    enum class DirectoryWait { None, Take, Claim };
    DirectoryWait waiting = DirectoryWait::None;
    std::uint64_t waitingSinceMs = 0;
    std::string ticket;  // for the redirect, if the take finds a room elsewhere
};

}  // namespace rh
