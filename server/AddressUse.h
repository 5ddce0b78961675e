#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "server/RateLimiter.h"

namespace rh {

// What one source address holds on the server, for the per-address limits.
struct AddressUse {
    // Joins refill over the minute; a short burst lets a player retry a few times at once.
    explicit AddressUse(int joinsPerMinute)
        : joins(joinsPerMinute / 60.0, std::min(10.0, static_cast<double>(joinsPerMinute))) {}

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
