/*
 * Checks whether a configuration answer comes from the server, from the copy cached in the data
 * folder or from the defaults, and that frames keep running while it is awaited. The fixture
 * builds an engine for a given address, requests a fetch and runs frames until it is delivered. A
 * listener stores each answer beside the version readable at that moment, so both lists share
 * their indexes. Local endpoints play the good, failing, silent and trickling server. Two tests
 * work below the engine, one on the fetcher itself and one on the reading of integers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/remoteconfig/RemoteConfigService.h"
#include "tests/online/ConfigStub.h"
#include "tests/online/TricklingEndpoint.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// Call MakeFetcher before FetchAndWait, because it sets the service pointer. That pointer belongs
// to the engine returned last and is dead once that engine is destroyed. The listener captures the
// fixture, so the engine must not outlive it; the tests hold it in a local variable.
class RemoteConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> MakeFetcher(const std::string& url, Settings settings = {}) {
        // The settings are a copy: options such as the timeout stay as the test set them, and only
        // the address and data folder are put in here.
        settings.Set("config-url", url);
        settings.Set("data-dir", data.str());
        auto engine = MakeEngine(settings);
        service = engine->System<RemoteConfigService>();
        service->FetchCompleted.AddListener([this](const ConfigResponse& r) {
            responses.push_back(r);
            // The version is read during delivery, so this also proves that the new configuration
            // is in place when listeners run. A missing key gives -1, which is how default answers
            // show up in the list.
            versions.push_back(service->appConfig().GetInt("Version", -1));
            // One delivery on another thread turns this false for the rest of the test.
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        });
        return engine;
    }
    // Frames until every fetch is delivered; counts the frames run while one was under way.
    int FetchAndWait(Engine& engine) {
        service->RequestFetch();
        int framesWhileBusy = 0;
        // The bound turns a stuck fetch into a failed check instead of a hang. With the 200 µs
        // sleep, 20000 rounds allow at least 4 s, well above the timeouts of 0.3 s and 1 s used
        // below.
        for (int i = 0; i < 20000 && service->pendingFetches() > 0; ++i) {
            engine.RunFrame(1.0f / 60.0f);
            // Checked again after the frame, so the frame that delivers the last answer is not
            // counted as busy.
            if (service->pendingFetches() > 0) ++framesWhileBusy;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(service->pendingFetches(), 0);
        return framesWhileBusy;
    }
    void WriteCache(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test builds its engine.
        std::ofstream(data.path() / RemoteConfigService::kCacheFileName) << text;
    }

    TempDir data;
    RemoteConfigService* service = nullptr;
    std::vector<ConfigResponse> responses;
    std::vector<int> versions;
    bool onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(RemoteConfigTest, GoodAnswerIsRemoteAndKeptForLater) {
    ConfigStub stub;
    stub.Answer(200, R"({"Version": 7})");
    auto engine = MakeFetcher(stub.Url());
    FetchAndWait(*engine);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].requestOrigin, ConfigOrigin::Remote);
    EXPECT_EQ(versions[0], 7);
    EXPECT_TRUE(onMainThread);

    // The server breaks: the last good answer comes back from the data folder.
    stub.Answer(500, "oops");
    FetchAndWait(*engine);
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[1].requestOrigin, ConfigOrigin::Cached);
    EXPECT_EQ(versions[1], 7);
    // Two requests show that the cached answer followed a failed attempt and did not replace
    // asking the server.
    EXPECT_EQ(stub.requests(), 2);
}

TEST_F(RemoteConfigTest, FailuresAnswerWithDefaultsAndAreLoggedOnce) {
    ConfigStub stub;
    struct Case {
        const char* what;
        int status;
        const char* body;
        std::string url;
        const char* logged;
    } cases[] = {
        {"non-200", 404, "{}", stub.Url(), "answered 404"},
        {"bad JSON", 200, R"({"Version": )", stub.Url(), "not valid JSON"},
        {"not an object", 200, "[1, 2]", stub.Url(), "not a JSON object"},
        {"refused", 200, "{}", "http://127.0.0.1:1/config", "no answer"},
        {"not http", 200, "{}", "ftp://127.0.0.1/config", "not an http:// address"},
        {"too large", 200, nullptr, stub.Url(), "answer larger than 64 KiB"},
    };
    // All cases share one data folder, which works because none of them yields a good answer; a
    // stored one would turn the expected Default into Cached.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        responses.clear();
        versions.clear();
        // A document past the size limit, valid JSON all the same.
        const std::string huge = R"({"Version": 1, "pad": ")" + std::string(70000, 'x') + "\"}";
        // A null body selects the oversized document: its 70000 padding characters exceed 64 KiB,
        // which is 65536 bytes. As it is valid JSON, only its size can be the reason for refusal.
        stub.Answer(c.status, c.body ? c.body : huge);
        auto engine = MakeFetcher(c.url);
        FetchAndWait(*engine);
        // The second fetch repeats the failure on the same engine: both answers must carry the
        // reason, yet the log may hold it only once.
        FetchAndWait(*engine);
        ASSERT_EQ(responses.size(), 2u);
        for (const ConfigResponse& r : responses) {
            EXPECT_EQ(r.requestOrigin, ConfigOrigin::Default);
            EXPECT_NE(r.failure.find(c.logged), std::string::npos) << r.failure;
        }
        EXPECT_EQ(versions, (std::vector<int>{-1, -1}));
        EXPECT_EQ(LinesWith(engine->log(), c.logged), 1) << "the same failure is logged once";
    }
}

TEST_F(RemoteConfigTest, TimeoutAnswersFromCacheWithoutHoldingTheFrame) {
    WriteCache(R"({"Version": 4})");
    SilentListener silent;
    Settings settings;
    settings.Set("config-timeout", "0.3");
    auto engine = MakeFetcher(silent.Url(), settings);
    const int busyFrames = FetchAndWait(*engine);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].requestOrigin, ConfigOrigin::Cached);
    EXPECT_EQ(versions[0], 4);
    EXPECT_GT(busyFrames, 0) << "frames went on while the fetch waited";
    EXPECT_TRUE(LinesWith(engine->log(), "answering from the cache") == 1);
}

// Every read gets its byte well within the limit; only the limit on the whole fetch ends it.
TEST_F(RemoteConfigTest, ATricklingEndpointIsAbandonedAtTheLimitOfTheWholeFetch) {
    for (bool headerAtOnce : {false, true}) {
        SCOPED_TRACE(headerAtOnce ? "the body trickles" : "the header trickles");
        responses.clear();
        versions.clear();
        WriteCache(R"({"Version": 4})");
        TricklingEndpoint trickle(100, headerAtOnce);  // the whole answer would take 9 s
        Settings settings;
        // Even with the header sent at once, the 14 bytes of the body take 1.4 s at 100 ms each,
        // so both variants run past this limit.
        settings.Set("config-timeout", "1");
        auto engine = MakeFetcher(trickle.Url(), settings);
        FetchAndWait(*engine);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].requestOrigin, ConfigOrigin::Cached);
        EXPECT_NE(responses[0].failure.find("no answer within 1 s"), std::string::npos)
            << responses[0].failure;
        // The endpoint's document says 9 and the cache 4, so the number tells which one was used.
        EXPECT_EQ(versions[0], 4) << "the trickled document is not taken";
        // The endpoint looks at its peer only once per interval, so it gets up to about 2 s to
        // notice the cut.
        for (int i = 0; i < 200 && !trickle.clientLeft(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(trickle.clientLeft()) << "the connection is cut, not left to trickle";
        EXPECT_LT(trickle.sent(), trickle.answerBytes());
    }
}

TEST(ConfigFetcherTest, ANewFetchNeverWaitsBehindAStalledOne) {
    ConfigStub good;
    good.Answer(200, R"({"Version": 7})");
    SilentListener stalled;
    ConfigFetcher fetcher;
    // Collects finished fetches until there are at least n or about 10 s have passed. One take may
    // bring several, so the tests check the exact count themselves.
    auto results = [&](std::size_t n) {
        std::vector<ConfigFetcher::Result> got;
        for (int i = 0; i < 1000 && got.size() < n; ++i) {
            for (auto& r : fetcher.TakeFinished()) got.push_back(std::move(r));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    };
    // The 600 s limit far outlasts the 10 s of waiting, so a stalled fetch cannot end by its own
    // timeout and blur the result.
    fetcher.Submit({stalled.Url(), 600.0, {}});
    fetcher.Submit({good.Url(), 5.0, {}});
    auto first = results(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].origin, ConfigOrigin::Remote);
    EXPECT_EQ(first[0].document.value("Version", 0), 7);
    EXPECT_EQ(fetcher.pending(), 1) << "the stalled one is still under way";

    // Past the limit of fetches at once, the oldest stalled one gives way.
    for (std::size_t i = 0; i < ConfigFetcher::kMaxFlights; ++i)
        fetcher.Submit({stalled.Url(), 600.0, {}});
    auto abandoned = results(1);
    ASSERT_EQ(abandoned.size(), 1u);
    EXPECT_NE(abandoned[0].failure.find("abandoned for a newer fetch"), std::string::npos)
        << abandoned[0].failure;
    EXPECT_EQ(fetcher.pending(), static_cast<int>(ConfigFetcher::kMaxFlights));
}

TEST_F(RemoteConfigTest, DamagedCacheIsReportedAndIgnored) {
    WriteCache("{broken");
    // With the server refusing as well, neither source is usable and only the defaults remain.
    auto engine = MakeFetcher("http://127.0.0.1:1/config");
    FetchAndWait(*engine);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].requestOrigin, ConfigOrigin::Default);
    EXPECT_TRUE(LinesWith(engine->log(), "cached configuration ignored") == 1);
}

TEST_F(RemoteConfigTest, IntegersAreReadByKeyWithADefault) {
    // A missing key quietly gives the default, while a value of the wrong kind also warns.
    // 4294967296 is 2 to the 32nd and does not fit an int; -2147483648 is the smallest int and
    // must still be accepted.
    struct Case {
        const char* document;
        int expected;
        bool warned;
    } cases[] = {
        {R"({"Version": 3})", 3, false},
        {R"({})", 9, false},
        {R"({"Version": "3"})", 9, true},
        {R"({"Version": 2.5})", 9, true},
        {R"({"Version": 4294967296})", 9, true},
        {R"({"Version": -2147483648})", std::numeric_limits<int>::min(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        std::string warning;
        AppConfig config(nlohmann::json::parse(c.document),
                         [&](const std::string& line) { warning = line; });
        EXPECT_EQ(config.GetInt("Version", 9), c.expected);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
    }
}

}  // namespace
}  // namespace rh::test
