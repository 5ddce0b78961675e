#include <fstream>

#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/net/NetClient.h"
#include "platform/remoteconfig/RemoteConfigService.h"
#include "services/GameVersionManager.h"
#include "tests/online/ConfigStub.h"
#include "tests/online/LobbyFixture.h"

namespace rh::test {
namespace {

class VersionCheckTest : public LobbyFixture {
protected:
    // A device on the menu, connected, with its first fetch (at start) delivered.
    Engine& FetchedDevice(const std::string& url, Settings settings = {}) {
        settings.Set("config-url", url);
        Engine& e = AddDevice("Alice", settings);
        EXPECT_TRUE(FramesUntil([&] {
            const bool settled = Status(e) == "I'm Online" || Version(e).isDisconnected;
            return settled && e.System<RemoteConfigService>()->pendingFetches() == 0 &&
                   e.log().Contains("Fetch Sample");
        })) << Status(e);
        Frames(5);
        return e;
    }
    static GameVersionManager& Version(Engine& e) {
        return *e.FindObjectOfType<GameVersionManager>();
    }
    static bool UpdatePanelShown(Engine& e) { return Version(e).updatePanel->activeSelf(); }
    ConfigStub stub;
};

TEST_F(VersionCheckTest, PublishedVersionDecidesTheUpdatePanel) {
    struct Case {
        const char* document;
        int newVersion;
        bool update;
    } cases[] = {
        {R"({"Version": 1})", 1, false},
        {R"({"Version": 2})", 2, true},
        {R"({"Other": 5})", 0, false},  // missing reads as 0: never an update
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        stub.Answer(200, c.document);
        Engine& e = FetchedDevice(stub.Url());
        ASSERT_EQ(Version(e).gameVersion, 1);
        EXPECT_EQ(Version(e).newVersion, c.newVersion);
        Frames(30);  // the check repeats every frame
        EXPECT_EQ(UpdatePanelShown(e), c.update);
        EXPECT_EQ(e.System<NetClient>()->IsConnected(), !c.update);
        EXPECT_EQ(LinesWith(e.log(), "lobby: disconnected"), c.update ? 1 : 0)
            << "the lobby is left once";
        EXPECT_EQ(Version(e).isDisconnected, c.update);
    }
}

TEST_F(VersionCheckTest, EveryQuickMatchFetchesAgainAndAppliesTheSameVersion) {
    stub.Answer(200, R"({"Version": 1})");
    Engine& e = FetchedDevice(stub.Url());
    Lobby(e).QuickMatch();
    Lobby(e).QuickMatch();
    ASSERT_TRUE(
        FramesUntil([&] { return e.System<RemoteConfigService>()->pendingFetches() == 0; }));
    EXPECT_EQ(stub.requests(), 3);
    // Published later: the next fetch raises it.
    stub.Answer(200, R"({"Version": 3})");
    Lobby(e).QuickMatch();
    ASSERT_TRUE(FramesUntil([&] { return Version(e).newVersion == 3; }));
    Frame();
    EXPECT_TRUE(UpdatePanelShown(e));
}

TEST_F(VersionCheckTest, TimedOutFetchAnswersFromCacheAndChangesNothing) {
    TempDir data;
    std::ofstream(data.path() / RemoteConfigService::kCacheFileName) << R"({"Version": 5})";
    SilentListener silent;
    Settings settings;
    settings.Set("data-dir", data.str());
    settings.Set("config-timeout", "0.3");
    Engine& e = FetchedDevice(silent.Url(), settings);
    EXPECT_EQ(e.System<RemoteConfigService>()->appConfig().GetInt("Version"), 5);
    EXPECT_EQ(Version(e).newVersion, 1) << "a cached answer is not applied";
    EXPECT_FALSE(UpdatePanelShown(e));
    EXPECT_TRUE(e.System<NetClient>()->IsConnected());
}

TEST_F(VersionCheckTest, ConnectionPanelFollowsReachability) {
    stub.Answer(200, R"({"Version": 1})");
    Engine& e = FetchedDevice(stub.Url());
    const auto panelShown = [&] { return Active(e, "Canvas/Safe Area/Connection Panel"); };
    EXPECT_FALSE(panelShown());
    e.System<Device>()->SetNoInternet(true);
    Frame();
    EXPECT_TRUE(panelShown());
    e.System<Device>()->SetNoInternet(false);
    Frame();
    EXPECT_FALSE(panelShown());
}

}  // namespace
}  // namespace rh::test
