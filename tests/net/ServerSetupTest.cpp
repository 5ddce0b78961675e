/*
 * Checks how command-line words become server options and how a rate limiter spends and regains
 * its allowance, without starting a server or opening a socket. Parsing either yields a filled
 * options object or yields nothing and leaves a message in the caller's error string, so the tests
 * read values from the first outcome and exact text from the second. The limiter is handed the
 * time in milliseconds by its caller, which lets the test step through refills without waiting.
 */
#include <gtest/gtest.h>

#include "server/RateLimiter.h"
#include "server/ServerOptions.h"

namespace rh {
namespace {

TEST(ServerSetup, OptionsAreParsedAndBadOnesNamed) {
    std::string error;
    const auto o = ServerOptions::Parse(
        {"--port", "0", "--address", "127.0.0.1", "--max-rooms", "5", "--max-players-per-room", "4",
         "--config", "c.json", "--http-port", "8080", "--log-level", "debug", "--io-threads", "3",
         "--ws-port", "8090"},
        error);
    // An assertion, not an expectation: the test must stop here on a failed parse, because the
    // lines below dereference the result.
    ASSERT_TRUE(o) << error;
    // No separate switch was passed; giving --ws-port is what turns WebSocket on.
    EXPECT_TRUE(o->webSocket);
    EXPECT_EQ(o->webSocketPort, 8090);
    EXPECT_FALSE(ServerOptions::Parse({}, error)->webSocket) << "browsers are let in when asked";
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->maxRooms, 5);
    EXPECT_EQ(o->maxPlayersPerRoom, 4);
    EXPECT_EQ(o->configPath, "c.json");
    EXPECT_EQ(o->httpPort, 8080);
    EXPECT_EQ(o->logLevel, ServerLogLevel::Debug);
    EXPECT_EQ(o->ioThreads, 3);

    // Wording is matched exactly. An empty value, as in "--port=", still gets the range message,
    // which then ends right after "got ". In the last row each value is in range alone but the
    // total is not: 1000000 rooms x 2 players + 64 = 2000064.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--port", "70000"}, "--port: expected 0 to 65535, got 70000"},
        {{"--port", "12x"}, "--port: expected 0 to 65535, got 12x"},
        {{"--ws-port", "65536"}, "--ws-port: expected 0 to 65535, got 65536"},
        {{"--max-rooms", "0"}, "--max-rooms: expected 1 to 1000000, got 0"},
        {{"--max-players-per-room", "-2"}, "--max-players-per-room: expected 1 to 255, got -2"},
        {{"--log-level", "loud"}, "--log-level: expected debug, info, warning or error, got loud"},
        {{"--io-threads", "65"}, "--io-threads: expected 0 to 64, got 65"},
        {{"--port"}, "option --port needs a value"},
        {{"--colour", "red"}, "unknown option --colour"},
        {{"--colour=red"}, "unknown option --colour"},
        {{"--port="}, "--port: expected 0 to 65535, got "},
        {{"positional"}, "unexpected argument 'positional' (options start with --)"},
        {{"--port", "1", "2"}, "unexpected argument '2' (options start with --)"},
        {{"--idle-timeout", "0"}, "--idle-timeout: expected 1 to 86400, got 0"},
        {{"--joins-per-minute", "1e3"}, "--joins-per-minute: expected 1 to 100000, got 1e3"},
        {{"--http-timeout=301"}, "--http-timeout: expected 1 to 300, got 301"},
        {{"--max-connections-per-address", "4096"},
         "--max-connections-per-address: expected 1 to 4095, got 4096"},
        // More listeners than threads may run: refused rather than quietly starting hundreds.
        {{"--max-rooms", "1000000"},
         "--max-rooms 1000000 with 2 players per room needs 2000064 connections; one server "
         "holds at most 262080"},
    };
    // One error string serves all rows, so a failed parse has to replace the earlier text, not add
    // to it.
    for (const auto& [args, message] : bad) {
        EXPECT_FALSE(ServerOptions::Parse(args, error));
        EXPECT_EQ(error, message);
    }
}

TEST(ServerSetup, OptionsTakeTheGamesTwoFormsAndEveryOneIsListed) {
    std::string error;
    const auto o = ServerOptions::Parse(
        {"--port=5", "--max-rooms=7", "--log-level=warning", "--idle-timeout", "30",
         "--room-idle-timeout=40", "--http-timeout=2", "--max-rooms-per-address", "3"},
        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->port, 5);
    EXPECT_EQ(o->maxRooms, 7);
    EXPECT_EQ(o->logLevel, ServerLogLevel::Warning);
    // Timeouts are given in seconds and stored in milliseconds: 30 becomes 30000.
    EXPECT_EQ(o->idleTimeoutMs, 30000);
    EXPECT_EQ(o->roomIdleTimeoutMs, 40000);
    EXPECT_EQ(o->httpTimeoutMs, 2000);
    EXPECT_EQ(o->maxRoomsPerAddress, 3);
    EXPECT_FALSE(o->help);
    EXPECT_TRUE(ServerOptions::Parse({"--port", "0", "--help"}, error)->help);

    const std::string usage = ServerOptions::Usage();
    for (const char* name :
         {"--address", "--port", "--max-rooms", "--max-players-per-room", "--config", "--http-port",
          "--log-level", "--io-threads", "--max-connections-per-address", "--max-rooms-per-address",
          "--joins-per-minute", "--idle-timeout", "--room-idle-timeout", "--log-lines-per-second",
          "--http-max-connections", "--http-timeout", "--ws-port"}) {
        // The spaces on both sides make this a whole-name match; without them "--max-rooms" would
        // be found inside "--max-rooms-per-address".
        EXPECT_NE(usage.find(std::string("  ") + name + " "), std::string::npos) << name;
        // "1" is accepted by each of the others, as a number or as plain text.
        const std::string value = std::string(name) == "--log-level" ? "info" : "1";
        EXPECT_TRUE(ServerOptions::Parse({name, value}, error)) << name << ": " << error;
    }
}

TEST(ServerSetup, RateLimiterRefillsWithTimeUpToItsBurst) {
    RateLimiter limiter(10.0, 3.0);
    int allowed = 0;
    // Every call carries the same time, so nothing refills: the full burst of 3 passes and the
    // other 7 are refused.
    for (int i = 0; i < 10; ++i) allowed += limiter.Allow(1000);
    EXPECT_EQ(allowed, 3);
    EXPECT_FALSE(limiter.Allow(1050));  // half a token
    // The refusal at 1050 cost nothing: its half token plus 50 ms more at 10 a second makes one.
    EXPECT_TRUE(limiter.Allow(1100));
    allowed = 0;
    // 58900 ms would earn 589 tokens, but the bucket holds 3.
    for (int i = 0; i < 10; ++i)
        allowed += limiter.Allow(60000);  // long idle: still only the burst
    EXPECT_EQ(allowed, 3);
}

}  // namespace
}  // namespace rh
