#include "server/ServerOptions.h"

#include <charconv>

namespace rh {
namespace {

bool ParseInt(const std::string& text, long min, long max, long& out) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max) return false;
    out = value;
    return true;
}

}  // namespace

const char* ServerOptions::Usage() {
    return "usage: roadhop-server [--address A] [--port P] [--max-rooms N]\n"
           "                      [--max-players-per-room N] [--config FILE] [--http-port P]\n"
           "                      [--log-level debug|info|warning|error] [--io-threads N]\n";
}

std::optional<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& args,
                                                  std::string& error) {
    ServerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& key = args[i];
        if (i + 1 >= args.size()) {
            error = "option " + key + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        long n = 0;
        if (key == "--address") {
            o.address = value;
        } else if (key == "--port" || key == "--http-port") {
            if (!ParseInt(value, 0, 65535, n)) {
                error = key + ": not a port number: " + value;
                return std::nullopt;
            }
            (key == "--port" ? o.port : o.httpPort) = static_cast<std::uint16_t>(n);
        } else if (key == "--max-rooms") {
            if (!ParseInt(value, 1, 1000000, n)) {
                error = "--max-rooms: expected 1 to 1000000, got " + value;
                return std::nullopt;
            }
            o.maxRooms = static_cast<int>(n);
        } else if (key == "--max-players-per-room") {
            if (!ParseInt(value, 1, 255, n)) {
                error = "--max-players-per-room: expected 1 to 255, got " + value;
                return std::nullopt;
            }
            o.maxPlayersPerRoom = static_cast<int>(n);
        } else if (key == "--io-threads") {
            if (!ParseInt(value, 0, 64, n)) {
                error = "--io-threads: expected 0 (automatic) to 64, got " + value;
                return std::nullopt;
            }
            o.ioThreads = static_cast<int>(n);
        } else if (key == "--config") {
            o.configPath = value;
        } else if (key == "--log-level") {
            const auto level = ServerLog::ParseLevel(value);
            if (!level) {
                error = "--log-level: expected debug, info, warning or error, got " + value;
                return std::nullopt;
            }
            o.logLevel = *level;
        } else {
            error = "unknown option " + key;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace rh
