/*
 * Runs a device from the menu through its first configuration fetch and checks what the answer
 * changes: the update panel, the lobby connection, the store buttons. A test first sets up what
 * the fetch will get, either an answer on the stub, a file for the embedded server or a listener.
 * It then calls FetchedDevice, which starts the device and steps frames until the lobby has
 * settled and no fetch is pending. The order matters, because the first fetch goes out at start
 * and an answer set later only reaches a later fetch.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "game/MainMenu.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/net/NetClient.h"
#include "platform/remoteconfig/RemoteConfigService.h"
#include "services/GameVersionManager.h"
#include "tests/online/ConfigStub.h"
#include "tests/online/LobbyFixture.h"

namespace rh::test {
namespace {

// A free UDP port whose next TCP port is free too (the embedded server's room and HTTP ports).
std::uint16_t FreePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int udp = socket(AF_INET, SOCK_DGRAM, 0), tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The address still has port 0 here, which asks the system to pick a free UDP port;
        // getsockname then reads back which one it was.
        bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &len);
        const std::uint16_t port = ntohs(addr.sin_port);
        addr.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        // For port 65535 the cast above wraps to 0, and binding port 0 would succeed on some
        // unrelated port. The range test comes first, so that pair is refused without a bind.
        const bool pairFree =
            port < 65535 && bind(tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // Both sockets are closed even when the pair is good, so that the embedded server can bind
        // the two ports itself.
        close(udp);
        close(tcp);
        if (pairFree) return port;
    }
    // Port 0 tells the caller that fifty attempts found no pair.
    return 0;
}

// Adds one configuration stub per test to the lobby fixture. Devices started in the same test can
// share it, so a table of cases changes the stub's answer before it starts the next device.
class VersionCheckTest : public LobbyFixture {
protected:
    // A device on the menu, connected, with its first fetch (at start) delivered.
    Engine& FetchedDevice(const std::string& url, Settings settings = {}) {
        // The settings are a copy, and the url argument replaces a config-url the caller may have
        // put in them.
        settings.Set("config-url", url);
        Engine& e = AddDevice("Alice", settings);
        // Being disconnected by the version check counts as settled too: an outdated device leaves
        // the lobby, so waiting for the online status alone would fail for it. The log line is
        // needed beside the zero count, which cannot tell a finished fetch from one not yet begun.
        EXPECT_TRUE(FramesUntil([&] {
            const bool settled = Status(e) == "I'm Online" || Version(e).isDisconnected;
            return settled && e.System<RemoteConfigService>()->pendingFetches() == 0 &&
                   e.log().Contains("Fetch Sample");
        })) << Status(e);
        // A few more frames let the menu act on the answer before the test looks at it.
        Frames(5);
        return e;
    }
    // Dereferences the search result, so the device must already have a version manager in its
    // scene.
    static GameVersionManager& Version(Engine& e) {
        return *e.FindObjectOfType<GameVersionManager>();
    }
    static bool UpdatePanelShown(Engine& e) { return Version(e).updatePanel->activeSelf(); }
    ConfigStub stub;
};

// The game's own version is 1, so a published 1 is equal and leaves the lobby connected, while 2
// is newer, shows the panel and disconnects.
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
        // An exact count, taken after 30 more frames, catches a check that would disconnect again
        // on every frame.
        EXPECT_EQ(LinesWith(e.log(), "lobby: disconnected"), c.update ? 1 : 0)
            << "the lobby is left once";
        EXPECT_EQ(Version(e).isDisconnected, c.update);
        if (c.update) {
            // Left once, not every frame: a reconnection asked for afterwards stays up.
            Lobby(e).CheckInternetConnection();
            ASSERT_TRUE(FramesUntil([&] { return e.System<NetClient>()->IsConnected(); }));
            Frames(30);
            EXPECT_TRUE(e.System<NetClient>()->IsConnected());
        }
    }
}

// With FreePortPair giving P, the rooms use UDP port P and the configuration is served over HTTP
// on P + 1. The file is written before the device starts, since the first fetch already reads it.
TEST_F(VersionCheckTest, EmbeddedServerServesTheConfigurationBesideItsPort) {
    TempDir files;
    files.Write("config.json", R"({"Version": 2, "StoreUrl": "https://example.org/roadhop"})");
    Settings settings;
    settings.Set("embedded-port", std::to_string(FreePortPair()));
    settings.Set("embedded-config", (files.path() / "config.json").string());
    settings.Set("server", "");
    Engine& e = FetchedDevice("", settings);
    EXPECT_NE(e.System<NetClient>()->embeddedServer(), nullptr);
    EXPECT_EQ(Version(e).newVersion, 2) << "fetched from the embedded server";
    EXPECT_TRUE(UpdatePanelShown(e));
    Click(e, "Canvas/Update Panel/Update Button");
    EXPECT_EQ(LinesWith(e.log(), "Open URL"), 1) << "the update button opens the store page";
    EXPECT_TRUE(e.log().Contains("Open URL (headless, not opened): https://example.org/roadhop"));
}

// STORE PAGE is the remote configuration's address; with none (or one that is no web page) the
// menu and the update panel show no button that would open nothing.
TEST_F(VersionCheckTest, StorePageComesFromTheRemoteConfigurationOrIsHidden) {
    // The last row has an address, but with the file scheme, so it must be treated like the row
    // that has none.
    struct Case {
        const char* document;
        bool shown;
    } cases[] = {
        {R"({"Version": 1, "StoreUrl": "https://example.org/roadhop"})", true},
        {R"({"Version": 1})", false},
        {R"({"Version": 1, "StoreUrl": "file:///etc/passwd"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        stub.Answer(200, c.document);
        Engine& e = FetchedDevice(stub.Url());
        GameObject* store = e.FindObjectOfType<MainMenu>()->storeBtn.get();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->activeSelf(), c.shown);
        // The update panel's button follows the same rule as the menu's, even though version 1
        // never brings that panel up here.
        EXPECT_EQ(e.FindObjectOfType<MainMenu>()->updateBtn->activeSelf(), c.shown);
        if (c.shown) {
            Click(e, "Canvas/Safe Area/Menu Buttons/Store Button");
            EXPECT_TRUE(
                e.log().Contains("Open URL (headless, not opened): https://example.org/roadhop"));
        }
    }
}

TEST_F(VersionCheckTest, EveryQuickMatchFetchesAgainAndAppliesTheSameVersion) {
    stub.Answer(200, R"({"Version": 1})");
    Engine& e = FetchedDevice(stub.Url());
    // Two calls with no frame between them, so a second fetch is asked for while the first may
    // still be running.
    Lobby(e).QuickMatch();
    Lobby(e).QuickMatch();
    ASSERT_TRUE(
        FramesUntil([&] { return e.System<RemoteConfigService>()->pendingFetches() == 0; }));
    // One request from the start of the device and one for each of the two quick matches.
    EXPECT_EQ(stub.requests(), 3);
    // Published later: the next fetch raises it.
    stub.Answer(200, R"({"Version": 3})");
    Lobby(e).QuickMatch();
    ASSERT_TRUE(FramesUntil([&] { return Version(e).newVersion == 3; }));
    // The panel follows the version in a check made each frame, so it gets one more frame after
    // the number has changed.
    Frame();
    EXPECT_TRUE(UpdatePanelShown(e));
}

// The cache holds version 5, which would count as an update if applied. After the 0.3 s limit the
// service reads 5 from the cache, yet the version manager stays at 1, so an old answer cannot push
// a player out of the lobby.
TEST_F(VersionCheckTest, TimedOutFetchAnswersFromCacheAndChangesNothing) {
    TempDir data;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the device starts.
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

// The panel is checked one frame after each switch, in both directions, so it must also go away
// again by itself.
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
