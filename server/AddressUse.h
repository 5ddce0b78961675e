#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "server/RateLimiter.h"

namespace rh {

// What one source address, or one /24 range of them, holds on the server, for the budgets.
struct AddressUse {
    // Joins refill over the minute; the burst lets every connection the address may hold join
    // at the same moment (players behind one shared address all pressing at once), but never
    // holds more than the minute's worth.
    AddressUse(double joinsPerMinute, double burst)
        : joins(joinsPerMinute / 60.0,
                std::min(joinsPerMinute, std::max(burst, joinsPerMinute / 6.0))) {}

    int connections = 0;
    int allRooms = 0;  // every room created from here
    RateLimiter joins;
    std::uint64_t lastSeenMs = 0;
};

// An IPv4 address in network order, as text for log lines.
inline std::string AddressText(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The /24 an address (network order) belongs to: one budget for a range one owner may hold.
inline std::uint32_t RangeOf(std::uint32_t address) {
    return address & htonl(0xFFFFFF00u);
}

inline std::string RangeText(std::uint32_t address) {
    return AddressText(RangeOf(address)) + "/24";
}

}  // namespace rh
