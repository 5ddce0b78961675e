/*
 * Checks the lobby's rules from outside, by pressing its controls on simulated devices and
 * comparing status texts, saved keys and scenes. A test adds one or more devices, mostly waits for
 * them to come online, then presses a button or calls the lobby and runs frames until the expected
 * status appears. The saved "AdsTimer" decides between a search or start and an advert, so tests
 * that depend on it set it before the decision is made. Cases in a loop add a new device each, so
 * no saved name or room is carried over from the case before.
 */
#include "garage/ChooseCar.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "tests/online/LobbyFixture.h"

namespace rh::test {
namespace {

class LobbyRulesTest : public LobbyFixture {
protected:
    // Uses EXPECT since an ASSERT cannot be used in a function that returns a value; a device that
    // never gets online fails here with its last status, and the test goes on.
    Engine& OnlineDevice(const std::string& name = "Alice") {
        Engine& e = AddDevice(name);
        EXPECT_TRUE(FramesUntil([&] { return Status(e) == "I'm Online"; })) << Status(e);
        return e;
    }
    PlayerPrefs& Prefs(Engine& e) { return *e.System<PlayerPrefs>(); }
};

// Length counts 16-bit units, neither bytes nor code points. Ten emoji are 40 bytes but 20 units,
// so they pass; one more letter makes 21 and is refused.
TEST_F(LobbyRulesTest, NicknameNeedsFourToTwentyTextUnits) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // one code point, two 16-bit units
    std::string tenEmoji;
    for (int i = 0; i < 10; ++i) tenEmoji += emoji;
    struct Case {
        std::string text;
        bool saved;
        std::string error;
    } cases[] = {
        {"abc", false, "at least 4 letters"},
        {"abcd", true, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", false, "at least 4 letters"},  // three letters, six bytes
        {emoji + emoji, true, ""},                                  // four units
        {std::string(20, 'n'), true, ""},
        {tenEmoji, true, ""},  // twenty units
        {tenEmoji + "a", false, "at most 20 letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Engine& e = AddDevice("");
        OnlineMenuManager& lobby = Lobby(e);
        ASSERT_TRUE(lobby.nicknamePanel->activeSelf()) << "no saved name: the panel asks";
        Click(e, "Canvas/Safe Area/Online Button");  // opens the lobby panel
        lobby.nameField->SetText(c.text);
        lobby.nameBtn->Click();
        // A refused name must leave no key behind, or the next start would take it for a saved one
        // and skip the panel.
        EXPECT_EQ(Prefs(e).HasKey("name"), c.saved);
        EXPECT_EQ(lobby.nicknamePanel->activeSelf(), !c.saved);
        EXPECT_EQ(lobby.nameErrorTxt->text, c.error);
        if (c.saved) {
            EXPECT_EQ(Prefs(e).GetString("name"), c.text);
            EXPECT_EQ(lobby.myName, c.text);
            EXPECT_EQ(lobby.userNames, std::vector<std::string>{c.text});
        }
    }
}

TEST_F(LobbyRulesTest, NameFieldStopsAtTheLimitAndASavedNameSkipsThePanel) {
    Engine& fresh = AddDevice("");
    Lobby(fresh).nameField->SetText(std::string(25, 'x'));
    EXPECT_EQ(Lobby(fresh).nameField->text(), std::string(20, 'x'));

    Engine& named = AddDevice("Alice");
    EXPECT_FALSE(Lobby(named).nicknamePanel->activeSelf());
    EXPECT_EQ(Lobby(named).myName, "Alice");
}

TEST_F(LobbyRulesTest, AdvertGateOfTheSearchIsStrictlyAbove180) {
    struct Case {
        float playTime;
        bool searches;
    } cases[] = {{180.0f, true}, {180.0f + kFrame, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playTime);
        Engine& e = OnlineDevice();
        // Devices of earlier cases stay in the list, so the advert record is looked up by the
        // index of the one just added.
        const size_t device = devices.size() - 1;
        OnlineMenuManager& lobby = Lobby(e);
        lobby.QuickMatch();
        // Keep the saved time such that the sum made after the wait is exactly `playTime`.
        ASSERT_TRUE(FramesUntil([&] {
            if (e.log().Contains("We Are Here")) return true;
            // Rewritten before each frame, because the lobby's timer keeps growing. With the timer
            // at 2 and a target of 180, the save becomes 178 minus one frame; the next frame
            // brings the timer to 2 plus one frame, and the sum is 180.
            Prefs(e).SetFloat("AdsTimer", c.playTime - (lobby.adsTimer + kFrame));
            return false;
        }));
        // The log line only marks the end of the wait; a few more frames let its outcome show.
        Frames(3);
        if (c.searches) {
            EXPECT_EQ(lobby.onlineNum, 1);
            EXPECT_TRUE(Ads(device).shows().empty());
            EXPECT_TRUE(FramesUntil([&] { return Status(e) == "Waiting for Players"; }));
        } else {
            EXPECT_EQ(lobby.onlineNum, 0);
            EXPECT_EQ(Status(e), "I'm Online");
            ASSERT_EQ(Ads(device).shows().size(), 1u);
            EXPECT_FALSE(e.System<NetClient>()->InRoom());
        }
    }
}

TEST_F(LobbyRulesTest, OfflineStartSavesTheCarChoiceAndLoadsTheLevelAfterTwoSeconds) {
    struct Case {
        int chosen;
        // Choice 1 is saved as it is, while choice 3 is expected to be saved as car 0.
        int savedCar;
    } cases[] = {{1, 1}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Engine& e = OnlineDevice();
        // Zero keeps the start below the advert gate, so the level loads instead.
        Prefs(e).SetFloat("AdsTimer", 0.0f);
        // These are static and shared by every engine in the process, so each case sets them again
        // before the start.
        ChooseCar::chosenCar = c.chosen;
        ChooseCar::materialNum = 1;
        Lobby(e).StartGame();
        EXPECT_EQ(Prefs(e).GetInt("Car"), c.savedCar);
        EXPECT_EQ(Prefs(e).GetInt("Material"), 1);
        EXPECT_TRUE(Active(e, "Canvas/Loading Panel"));
        const double pressed = e.time().time;
        ASSERT_TRUE(FramesUntil([&] { return e.scenes().ActiveSceneIndex() == 1; }));
        // Measured in game time, with two frames of slack for the frame that ends the wait and the
        // one that loads the scene.
        EXPECT_NEAR(e.time().time - pressed, 2.0, 2 * kFrame);
        EXPECT_FALSE(e.System<NetClient>()->IsConnected()) << "the lobby was left";
    }
}

TEST_F(LobbyRulesTest, OfflineStartPastTheGateShowsTheAdvertAndLeavesTheRoom) {
    Engine& e = OnlineDevice();
    Lobby(e).QuickMatch();
    ASSERT_TRUE(FramesUntil([&] { return Status(e) == "Waiting for Players"; }));
    Prefs(e).SetFloat("AdsTimer", 200.0f);
    Lobby(e).StartGame();
    // The status changes at once, but leaving the room takes a round trip to the server; "left
    // room.." replaces this text later.
    EXPECT_EQ(Status(e), "I'm Online");
    ASSERT_TRUE(FramesUntil([&] { return !e.System<NetClient>()->InRoom(); }));
    Frames(30);
    EXPECT_EQ(e.scenes().ActiveSceneIndex(), 0);
    EXPECT_EQ(Ads(0).shows().size(), 1u);
    EXPECT_EQ(Status(e), "left room..");
}

TEST_F(LobbyRulesTest, WithoutReachabilityAPressReportsNoConnection) {
    Engine& e = OnlineDevice();
    Device& device = *e.System<Device>();
    Lobby(e).LeaveLobby();
    Frame();
    // Two dots mark a connection that was dropped; the press without a network below gives the
    // same words without dots.
    EXPECT_EQ(Status(e), "No Connection..");

    device.SetNoInternet(true);
    Lobby(e).QuickMatch();
    EXPECT_EQ(Status(e), "No Connection");
    EXPECT_EQ(Lobby(e).onlineNum, 0);
    Frames(20);
    EXPECT_FALSE(e.System<NetClient>()->IsConnected()) << "no reconnection without a network";

    // Pressed while connecting, the search runs once the lobby is joined.
    device.SetNoInternet(false);
    Lobby(e).QuickMatch();
    EXPECT_EQ(Status(e), "Connecting...");
    EXPECT_TRUE(FramesUntil([&] { return Status(e) == "Waiting for Players"; })) << Status(e);
}

TEST_F(LobbyRulesTest, RoomCreationRefusedAsksToTryLater) {
    // The server is replaced before the device exists, so the device connects straight to the one
    // that allows no rooms.
    StopServer();
    StartServer(/*maxRooms=*/0);
    Engine& e = OnlineDevice();
    Lobby(e).QuickMatch();
    // The server's reason goes with the request to try later.
    ASSERT_TRUE(FramesUntil([&] {
        return Status(e) == "Please Try Again in 1 min\nthe server is full";
    })) << Status(e);
    EXPECT_EQ(Lobby(e).onlineNum, 0);
    EXPECT_FALSE(Lobby(e).cancelBtn->gameObject().activeSelf());
}

TEST_F(LobbyRulesTest, MenuControlsReachTheLobby) {
    Engine& e = OnlineDevice();
    const std::string card = "Canvas/Safe Area/Lobby Panel/Card/";
    // The button sits under a closed panel, so it counts as inactive until the menu button opens
    // the lobby.
    EXPECT_FALSE(Active(e, card + "Quick Match Button")) << "the lobby opens from the menu";
    Click(e, "Canvas/Safe Area/Online Button");
    Click(e, card + "Quick Match Button");
    ASSERT_TRUE(FramesUntil([&] { return Status(e) == "Waiting for Players"; })) << Status(e);
    Click(e, card + "Cancel Button");
    ASSERT_TRUE(FramesUntil([&] { return Status(e) == "left room.."; })) << Status(e);
    EXPECT_FALSE(Active(e, card + "Cancel Button"));
    Click(e, card + "Back Button");
    EXPECT_FALSE(Active(e, "Canvas/Safe Area/Lobby Panel"));
}

TEST_F(LobbyRulesTest, DeleteSavedNamesErasesEveryKey) {
    Engine& e = AddDevice("Alice");
    // A second key besides the name shows that the erasing reaches further than the nickname.
    Prefs(e).SetInt("Coin", 40);
    Lobby(e).DeleteSavedNames();
    for (const char* key : {"name", "Coin", "Level", "AdsTimer", "CarNum0"})
        EXPECT_FALSE(Prefs(e).HasKey(key)) << key;
}

}  // namespace
}  // namespace rh::test
