#pragma once

#include <cstdint>
#include <string>

namespace rh {

// Where and as what the client connects.
struct NetSettings {
    static constexpr std::uint16_t kDefaultPort = 27850;

    std::string address = "127.0.0.1";
    std::uint16_t port = kDefaultPort;
    std::string appName = "Roadhop";
    std::string appVersion = "1";
    // A connection not accepted (welcomed) this long after it was started has failed.
    int connectTimeoutMs = 5000;
};

}  // namespace rh
