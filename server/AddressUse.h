#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "server/RateLimiter.h"

namespace rh {

// What one source address holds on the server, for the per-address limits.
struct AddressUse {
    // Joins refill over the minute; a burst of ten seconds' worth (at least a few, at most the
    // minute's) lets a player retry at once.
    explicit AddressUse(int joinsPerMinute)
        : joins(joinsPerMinute / 60.0, std::max(std::min(10.0, static_cast<double>(joinsPerMinute)),
                                                joinsPerMinute / 6.0)) {}

    int connections = 0;
    int rooms = 0;  // rooms created from the address that are still open
    RateLimiter joins;
    std::uint64_t lastSeenMs = 0;
};

// An IPv4 address in network order, as text for log lines.
inline std::string AddressText(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace rh
