/*
 * Turns the room server's command line into a checked ServerOptions and works out the limits that
 * follow from it. A table built on first use pairs each option's name and usage text with a
 * function that checks the value and stores it. Parse looks each key up there, lets that function
 * write into one ServerOptions, and then tests the settings that depend on each other; Usage
 * prints the same table, so a new row is both accepted and documented. The first problem found
 * ends the parse, and the half-filled options are thrown away.
 */
#include "server/ServerOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace rh {
namespace {

// Connections beyond one per room seat. They count towards the total that CheckTogether holds
// against the server's limit, so a larger margin lowers the highest accepted --max-rooms.
constexpr std::size_t kLobbyMargin = 64;

// One option: its name, what its value looks like, and how it is stored.
struct ServerOption {
    // Kept as bare pointers, so the text must outlive the table; string literals do.
    const char* name;
    const char* value;  // for the usage text
    // Usage prints this as it stands. The default in parentheses is typed by hand, so a changed
    // default in ServerOptions must be changed here too.
    const char* help;
    // Stores the value, or returns why it cannot.
    std::function<std::optional<std::string>(ServerOptions&, const std::string&)> apply;
};

// Accepts the text only if all of it is one decimal number. Spaces, a leading plus sign and
// trailing characters ("12x") fail, and so does a number too large for a long. A minus sign
// parses, so callers test the lower bound themselves.
bool ParseLong(const std::string& text, long& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// A whole number from `min` to `max`, scaled by `scale` into `field`.
template <class T>
ServerOption Number(const char* name, const char* value, const char* help, long min, long max,
                    T ServerOptions::*field, long scale = 1) {
    // The lambda copies its captures because it stays in the table long after this call has
    // returned.
    return {name, value, help,
            [=](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                long n = 0;
                // The range is tested before scaling, so `min`, `max` and the error text are in
                // the unit the user types. It also bounds the product below: `max` times `scale`
                // must fit both a long and T, as 86400 * 1000 = 86400000 does.
                if (!ParseLong(text, n) || n < min || n > max)
                    return "expected " + std::to_string(min) + " to " + std::to_string(max) +
                           ", got " + text;
                // With a scale of 1000, "--start-limit 5" stores 5000 in startLimitMs.
                o.*field = static_cast<T>(n * scale);
                return std::nullopt;
            }};
}

ServerOption Port(const char* name, const char* help, std::uint16_t ServerOptions::*field) {
    return {name, "P", help,
            [=](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                long n = 0;
                if (!ParseLong(text, n) || n < 0 || n > 65535)
                    return "expected 0 to 65535, got " + text;
                o.*field = static_cast<std::uint16_t>(n);
                return std::nullopt;
            }};
}

// Takes any text, including the empty value that "--key=" gives.
ServerOption Text(const char* name, const char* value, const char* help,
                  std::string ServerOptions::*field) {
    return {name, value, help,
            [=](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                o.*field = text;
                return std::nullopt;
            }};
}

ServerOption Directory() {
    return {"--directory", "URL", "room directory shared with other servers, redis://HOST:PORT",
            [](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                const std::string scheme = "redis://";
                // The order matters: the prefix test comes first, so substr never starts past the
                // end of a shorter text. Port 0 passes SplitHostPort but is refused here, since it
                // names no port to connect to.
                if (text.rfind(scheme, 0) != 0 ||
                    !ServerOptions::SplitHostPort(text.substr(scheme.size()), o.directoryHost,
                                                  o.directoryPort) ||
                    o.directoryPort == 0)
                    return "expected redis://HOST:PORT, got " + text;
                return std::nullopt;
            }};
}

ServerOption PublicAddress() {
    return {"--public-address", "HOST:PORT",
            "where clients reach this server, for the directory's redirects (port 0: --port's)",
            [](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                std::string host;
                std::uint16_t port = 0;
                if (!ServerOptions::SplitHostPort(text, host, port))
                    return "expected HOST:PORT, got " + text;
                // The split only checks the form. The whole text is stored, so a port of 0 stays
                // in it for whoever reads the address later.
                o.publicAddress = text;
                return std::nullopt;
            }};
}

ServerOption WebSocketPort() {
    return {"--ws-port", "P", "WebSocket port for browsers, 0 for any free one (none)",
            [](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
                long n = 0;
                if (!ParseLong(text, n) || n < 0 || n > 65535)
                    return "expected 0 to 65535, got " + text;
                // Giving the option is what turns WebSocket on. The port alone could not tell, as
                // 0 is a valid choice.
                o.webSocket = true;
                o.webSocketPort = static_cast<std::uint16_t>(n);
                return std::nullopt;
            }};
}

// Rows appear in the usage text in this order. The vector is built once and never changes, so the
// pointers Find hands out stay valid.
const std::vector<ServerOption>& AllOptions() {
    static const std::vector<ServerOption> options = {
        Text("--address", "A", "IP address to listen on (127.0.0.1)", &ServerOptions::address),
        Port("--port", "room server port, 0 for any free one (27850)", &ServerOptions::port),
        Number("--max-rooms", "N", "rooms at most (1000)", 1, 1000000, &ServerOptions::maxRooms),
        Number("--max-players-per-room", "N", "players per room at most (2)", 1, 255,
               &ServerOptions::maxPlayersPerRoom),
        Text("--config", "FILE", "remote configuration document to serve at /config",
             &ServerOptions::configPath),
        Port("--http-port", "port of the configuration endpoint (27851)", &ServerOptions::httpPort),
        WebSocketPort(),
        {"--log-level", "L", "debug, info, warning or error (info)",
         [](ServerOptions& o, const std::string& text) -> std::optional<std::string> {
             const auto level = ServerLog::ParseLevel(text);
             if (!level) return "expected debug, info, warning or error, got " + text;
             o.logLevel = *level;
             return std::nullopt;
         }},
        Number("--io-threads", "N", "network I/O threads, 0 for one per 2000 connections (0)", 0,
               ServerOptions::kMaxListeners, &ServerOptions::ioThreads),
        Number("--max-connections-per-address", "N", "connections from one address (64)", 1,
               ServerOptions::kConnectionsPerListener, &ServerOptions::maxConnectionsPerAddress),
        Number("--max-rooms-per-address", "N",
               "rooms waiting for players created from one address (4)", 1, 1000000,
               &ServerOptions::maxRoomsPerAddress),
        Number("--joins-per-minute", "N", "rooms created or joined per address and minute (120)", 1,
               100000, &ServerOptions::joinsPerMinute),
        Number("--max-connections-per-range", "N", "connections from one /24 (256)", 1, 1000000,
               &ServerOptions::maxConnectionsPerRange),
        Number("--max-rooms-per-range", "N", "rooms waiting for players from one /24 (16)", 1,
               1000000, &ServerOptions::maxRoomsPerRange),
        Number("--start-limit", "S", "seconds a full room's master has to start the match (5)", 1,
               600, &ServerOptions::startLimitMs, 1000),
        Number("--wait-limit", "S",
               "seconds a room waits alone before its master searches again (30)", 1, 86400,
               &ServerOptions::waitLimitMs, 1000),
        Number("--room-lifetime", "S", "seconds a room lives at most (900)", 10, 86400,
               &ServerOptions::roomLifetimeMs, 1000),
        Number("--idle-timeout", "S", "seconds a connection may send nothing (600)", 1, 86400,
               &ServerOptions::idleTimeoutMs, 1000),
        Number("--room-idle-timeout", "S", "seconds a room may hear nothing (300)", 1, 86400,
               &ServerOptions::roomIdleTimeoutMs, 1000),
        Number("--log-lines-per-second", "N", "log lines a second over a burst of 10 s (50)", 1,
               100000, &ServerOptions::logLinesPerSecond),
        Number("--http-max-connections", "N", "open configuration connections at most (64)", 1,
               10000, &ServerOptions::httpMaxConnections),
        Number("--http-timeout", "S", "seconds an HTTP client has for each request (5)", 1, 300,
               &ServerOptions::httpTimeoutMs, 1000),
        Directory(),
        PublicAddress(),
        Number("--directory-ttl", "MS", "milliseconds listed in the directory unrenewed (3000)",
               100, 600000, &ServerOptions::directoryTtlMs),
        Number("--ticket-ttl", "MS", "milliseconds a redirect's ticket holds its room (10000)", 500,
               600000, &ServerOptions::ticketTtlMs),
    };
    return options;
}

const ServerOption* Find(const std::string& name) {
    for (const ServerOption& option : AllOptions()) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Settings that are fine alone but not together.
std::optional<std::string> CheckTogether(const ServerOptions& o) {
    // 64 * 4095 = 262080 connections. At two players per room and a margin of 64, 131008 rooms is
    // the most that passes.
    const std::size_t most = static_cast<std::size_t>(ServerOptions::kMaxListeners) *
                             ServerOptions::kConnectionsPerListener;
    if (o.Connections() > most)
        return "--max-rooms " + std::to_string(o.maxRooms) + " with " +
               std::to_string(o.maxPlayersPerRoom) + " players per room needs " +
               std::to_string(o.Connections()) + " connections; one server holds at most " +
               std::to_string(most);
    // True when exactly one of the two is set; both or neither is fine.
    if (o.directoryHost.empty() != o.publicAddress.empty())
        return "--directory and --public-address go together: redirected clients need the "
               "address";
    return std::nullopt;
}

}  // namespace

// The defaults give 1000 * 2 + 64 = 2064.
std::size_t ServerOptions::Connections() const {
    return static_cast<std::size_t>(maxRooms) * static_cast<std::size_t>(maxPlayersPerRoom) +
           kLobbyMargin;
}

int ServerOptions::ConnectionsPerRange() const {
    // Never more than a quarter of the table, never fewer than one address's own.
    const int quarter = static_cast<int>(std::min<std::size_t>(Connections() / 4, 1 << 30));
    // The outer max lets one address's limit win over the quarter. With the defaults, min(256,
    // 2064 / 4 = 516) gives 256; with 10 rooms the quarter is 84 / 4 = 21, and the result is 64.
    return std::max(maxConnectionsPerAddress, std::min(maxConnectionsPerRange, quarter));
}

int ServerOptions::RoomsPerRange() const {
    // The defaults give max(4, min(16, 250)) = 16. A per-address limit set above the range's limit
    // raises the range's with it.
    return std::max(maxRoomsPerAddress, std::min(maxRoomsPerRange, AllRoomsPerRange()));
}

int ServerOptions::AllRoomsPerRange() const {
    // A quarter of the table; a small table is shared by few anyway.
    return std::max(maxRooms / 4, std::min(maxRooms, 16));
}

// Writes `host` and `port` only once every check has passed, so a failed call leaves them as they
// were.
bool ServerOptions::SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    // Splits at the last colon. An IPv6 address leaves colons in the host part, which the
    // character test below then refuses.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || text.size() > 64) return false;
    long n = 0;
    if (!ParseLong(text.substr(colon + 1), n) || n < 0 || n > 65535) return false;
    const std::string name = text.substr(0, colon);
    // The parameter is an unsigned char because isalnum is undefined for negative values, which a
    // plain char can hold.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
    if (!plain) return false;
    host = name;
    port = static_cast<std::uint16_t>(n);
    return true;
}

std::string ServerOptions::Usage() {
    std::string text = "usage: roadhop-server [--key value | --key=value]...\n";
    for (const ServerOption& option : AllOptions()) {
        std::string left = std::string("  ") + option.name + " " + option.value;
        // Pads to column 36, or by one space if the left part is longer, so the help text never
        // touches it.
        left.resize(std::max<std::size_t>(left.size() + 1, 36), ' ');
        text += left + option.help + "\n";
    }
    // Added by hand because --help takes no value and has no row in the table.
    text += "  --help                            this text\n";
    return text;
}

// Reads the arguments from left to right; an option given twice keeps its last value.
std::optional<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& args,
                                                  std::string& error) {
    ServerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string key = args[i];
        if (key == "--help" || key == "-h") {
            // Parsing goes on after --help, so a bad option later on still fails the whole call.
            o.help = true;
            continue;
        }
        if (key.rfind("--", 0) != 0) {
            error = "unexpected argument '" + key + "' (options start with --)";
            return std::nullopt;
        }
        std::optional<std::string> value;
        // Splits at the first equals sign, so the value may contain more: "--config=a=b" gives
        // "a=b". The value is copied out before the key is cut short. "--config=" counts as an
        // empty value and does not take the next argument.
        if (const auto eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.resize(eq);
        }
        const ServerOption* option = Find(key);
        if (!option) {
            error = "unknown option " + key;
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option " + key + " needs a value";
                return std::nullopt;
            }
            // Moves `i` on so that the loop does not read the value as the next key. The argument
            // is taken whatever it looks like, even with leading dashes.
            value = args[++i];
        }
        if (const auto why = option->apply(o, *value)) {
            error = key + ": " + *why;
            return std::nullopt;
        }
    }
    // Ten seconds' worth of lines, 500 at the default 50. Worked out after the loop, when the rate
    // is final.
    o.logBurst = o.logLinesPerSecond * 10.0;
    // Runs after the loop so that related options can come in either order.
    if (const auto why = CheckTogether(o)) {
        error = *why;
        return std::nullopt;
    }
    return o;
}

}  // namespace rh
