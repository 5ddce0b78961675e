#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "server/ConfigHttpServer.h"
#include "server/RateLimiter.h"
#include "server/ServerOptions.h"

namespace rh {
namespace {

TEST(ServerSetup, OptionsAreParsedAndBadOnesNamed) {
    std::string error;
    const auto o = ServerOptions::Parse(
        {"--port", "0", "--address", "127.0.0.1", "--max-rooms", "5", "--max-players-per-room", "4",
         "--config", "c.json", "--http-port", "8080", "--log-level", "debug", "--io-threads", "3"},
        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->maxRooms, 5);
    EXPECT_EQ(o->maxPlayersPerRoom, 4);
    EXPECT_EQ(o->configPath, "c.json");
    EXPECT_EQ(o->httpPort, 8080);
    EXPECT_EQ(o->logLevel, ServerLogLevel::Debug);
    EXPECT_EQ(o->ioThreads, 3);

    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--port", "70000"}, "--port: not a port number: 70000"},
        {{"--port", "12x"}, "--port: not a port number: 12x"},
        {{"--max-rooms", "0"}, "--max-rooms: expected 1 to 1000000, got 0"},
        {{"--max-players-per-room", "-2"}, "--max-players-per-room: expected 1 to 255, got -2"},
        {{"--log-level", "loud"}, "--log-level: expected debug, info, warning or error, got loud"},
        {{"--io-threads", "65"}, "--io-threads: expected 0 (automatic) to 64, got 65"},
        {{"--port"}, "option --port needs a value"},
        {{"--colour", "red"}, "unknown option --colour"},
    };
    for (const auto& [args, message] : bad) {
        EXPECT_FALSE(ServerOptions::Parse(args, error));
        EXPECT_EQ(error, message);
    }
}

TEST(ServerSetup, RateLimiterRefillsWithTimeUpToItsBurst) {
    RateLimiter limiter(10.0, 3.0);
    int allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += limiter.Allow(1000);
    EXPECT_EQ(allowed, 3);
    EXPECT_FALSE(limiter.Allow(1050));  // half a token
    EXPECT_TRUE(limiter.Allow(1100));
    allowed = 0;
    for (int i = 0; i < 10; ++i)
        allowed += limiter.Allow(60000);  // long idle: still only the burst
    EXPECT_EQ(allowed, 3);
}

class ConfigEndpoint : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto path =
            std::filesystem::temp_directory_path() /
            (name + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto& f : files_) std::filesystem::remove(f);
    }
    ServerLog log_{ServerLogLevel::Error};
    std::vector<std::filesystem::path> files_;
};

TEST_F(ConfigEndpoint, ServesTheDocumentAtConfig) {
    const std::string doc = R"({"Version": 3})";
    ConfigHttpServer http(log_);
    std::string error;
    ASSERT_TRUE(http.Start("127.0.0.1", 0, Write("config", doc).string(), error)) << error;
    httplib::Client client("127.0.0.1", http.port());
    const auto res = client.Get("/config");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, doc);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(client.Get("/other")->status, 404);
}

TEST_F(ConfigEndpoint, RefusesAMissingOrBrokenDocumentNamingTheFile) {
    ConfigHttpServer http(log_);
    std::string error;
    const auto broken = Write("broken", "{\"Version\": ").string();
    EXPECT_FALSE(http.Start("127.0.0.1", 0, broken, error));
    EXPECT_NE(error.find(broken + ": not valid JSON"), std::string::npos) << error;
    const auto list = Write("list", "[1]").string();
    EXPECT_FALSE(http.Start("127.0.0.1", 0, list, error));
    EXPECT_NE(error.find("must be a JSON object"), std::string::npos) << error;
    EXPECT_FALSE(http.Start("127.0.0.1", 0, "/nonexistent/config.json", error));
    EXPECT_NE(error.find("/nonexistent/config.json: cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace rh
