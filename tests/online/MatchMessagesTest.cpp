// The match's message layer between two devices in one room: the roster rows, dropped
// messages, the end of the match (once per device) and a connection lost mid-race.
#include <gtest/gtest.h>

#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineScoreManager.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/online/MatchFixture.h"

namespace rh::onlinetest {
namespace {

// Runs matches without the spawner, so no car appears and no race starts until a test asks for it.
class MatchMessages : public Match {
protected:
    void SetUp() override {
        Match::SetUp();
        // Must follow the base set-up, which writes the scene with the spawner; this call
        // overwrites it before any device loads it.
        WriteScene({.spawner = false});
    }
    void TwoInMatch(int coinsA = 0, int coinsB = 0) {
        AddDevice("Ann", 0, coinsA);
        AddDevice("Bob", 0, coinsB);
        InOneRoom();
        EnterMatch();
    }
    void Announce() {
        // Both devices announce themselves before the wait, because each roster needs the other's
        // message to reach two names.
        for (auto& d : devices) Hub(*d).SendUserDataEvent.Invoke();
        ASSERT_TRUE(FramesUntil([&] {
            return Messages(A()).userNames.size() == 2 && Messages(B()).userNames.size() == 2;
        }));
    }
    // A made the room and is the master in these tests; B is the ordinary player.
    Device& A() { return *devices[0]; }
    Device& B() { return *devices[1]; }
    // Reads the saved balance, not the coins shown during the race.
    int Coins(Device& d) { return d.engine->System<PlayerPrefs>()->GetInt("Coin"); }
    int LogCount(Device& d, const std::string& part) {
        int n = 0;
        // Adds one per matching line, however often the text occurs in it.
        for (const auto& l : d.engine->log().Lines()) n += l.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(MatchMessages, RosterShowsTheLocalPlayerFirstAndCountsTheOpponentsCoins) {
    TwoInMatch();
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Name 0"), "Ann");
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Score 0"), "0");
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Name 1"), "");

    Announce();
    // Each device lists itself first, so the two actor lists mirror each other: with actors 1 and
    // 2, A holds {1, 2} and B holds {2, 1}.
    for (auto [self, other, name] : {std::tuple{&A(), &B(), "Bob"}, {&B(), &A(), "Ann"}}) {
        EXPECT_EQ(TextAt(*self, "UI/Gameplay/Name 1"), name);
        // The announced score has a leading space, which tells a row that was never updated from
        // one rewritten by a coin.
        EXPECT_EQ(TextAt(*self, "UI/Gameplay/Score 1"), " 0");
        EXPECT_EQ(Messages(*self).actors,
                  (std::vector<std::int32_t>{Net(*self).LocalActorNumber(),
                                             Net(*other).LocalActorNumber()}));
    }

    // Waits after every coin, so each value in between has to appear and not just the final 3.
    for (int coin = 1; coin <= 3; ++coin) {
        Hub(B()).AddScoreEvent.Invoke();
        const std::string shown = std::to_string(coin);
        ASSERT_TRUE(FramesUntil([&] { return TextAt(A(), "UI/Gameplay/Score 1") == shown; }));
    }
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Score 0"), "0") << "row 0 is never rewritten";
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Coins"), "0") << "the opponent's coins are not mine";
    EXPECT_EQ(TextAt(B(), "UI/Gameplay/Coins"), "3");
    EXPECT_EQ(TextAt(B(), "UI/Gameplay/Score 1"), " 0");
}

TEST_F(MatchMessages, TheMastersMapNumberAndTrackLengthReachTheHubs) {
    TwoInMatch();
    std::vector<int> lengthsA, lengthsB, mapsA, mapsB;
    Hub(A()).setMapLength.AddListener([&](int i) { lengthsA.push_back(i); });
    Hub(B()).setMapLength.AddListener([&](int i) { lengthsB.push_back(i); });
    Hub(A()).setMapNum.AddListener([&](int i) { mapsA.push_back(i); });
    Hub(B()).setMapNum.AddListener([&](int i) { mapsB.push_back(i); });
    Messages(A()).SendLengthData(30);
    Hub(A()).getMapNum.Invoke(4);
    ASSERT_TRUE(
        FramesUntil([&] { return !lengthsA.empty() && !lengthsB.empty() && !mapsB.empty(); }));
    // Runs 12 more frames so that a duplicate, or a map number sent back to the master, would have
    // time to arrive.
    FramesFor(0.2f);
    EXPECT_EQ(lengthsA, std::vector<int>{30}) << "the length goes to all, the sender included";
    EXPECT_EQ(lengthsB, std::vector<int>{30});
    EXPECT_EQ(mapsB, std::vector<int>{4});
    EXPECT_TRUE(mapsA.empty()) << "the map number goes to the others only";
}

TEST_F(MatchMessages, MalformedOrForgedMessagesAreDroppedWithALine) {
    TwoInMatch();
    Announce();
    int mapNums = 0, lengths = 0;
    Hub(A()).setMapNum.AddListener([&](int) { ++mapNums; });
    Hub(A()).setMapLength.AddListener([&](int) { ++lengths; });
    const std::int32_t master = Net(A()).LocalActorNumber();
    struct Case {
        std::uint8_t code;
        NetPayload payload;
        const char* what;
    };
    // Each entry breaks one rule: too few values, a wrong type, someone else's actor number, or a
    // message that only the master may send. B sends them all, so A has to refuse every one.
    const std::vector<Case> cases = {
        {1, {std::string("Eve")}, "user data without actor and score"},
        {1, {1, 2, 0}, "user data with a number for a name"},
        {1, {std::string("Eve"), master, 0}, "user data claiming the master's actor"},
        {2, {}, "coin without actor"},
        {2, {master, 0}, "coin credited to someone else"},
        {3, {5}, "track length from a player who is not the master"},
        {4, {3}, "map number from a player who is not the master"},
        {5, {2}, "time over from a player who is not the master"},
        {6, {std::string("me")}, "win without a number"},
        {6, {master}, "win claimed for someone else"},
    };
    for (const Case& c : cases) Net(B()).RaiseEvent(c.code, c.payload, NetTarget::Others);
    // A code outside 1 to 6 is ignored without a "dropped" line, which is why the count below
    // equals the number of cases.
    Net(B()).RaiseEvent(7, {1}, NetTarget::Others);
    // A score of exactly 1 shows both that the earlier messages have been handled and that the
    // forged coin was not counted.
    Hub(B()).AddScoreEvent.Invoke();  // arrives after all of them
    ASSERT_TRUE(FramesUntil([&] { return TextAt(A(), "UI/Gameplay/Score 1") == "1"; }));

    EXPECT_EQ(LogCount(A(), "dropped"), static_cast<int>(cases.size()));
    EXPECT_EQ(Messages(A()).userNames, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Name 1"), "Bob");
    EXPECT_EQ(mapNums, 0);
    EXPECT_EQ(lengths, 0);
    EXPECT_TRUE(A().finishes.empty());
    EXPECT_FALSE(Messages(A()).finished());
}

TEST_F(MatchMessages, TheFirstResultStandsAndTheMatchEndsOnceOnEachDevice) {
    TwoInMatch(100, 20);
    Announce();
    StartRace();
    RunRaceFor(20.0);
    for (int i = 0; i < 7; ++i) Hub(A()).AddScoreEvent.Invoke();
    // The car has to stand at the win place on both devices before the win is claimed, so PlaceCar
    // comes first.
    PlaceCar(A(), WinPlace());
    Hub(A()).win.Invoke(1);
    ASSERT_TRUE(FramesUntil([&] { return !A().finishes.empty() && !B().finishes.empty(); }));
    // The other car reaches the win place too, before the first result has come round.
    PlaceCar(B(), WinPlace() + Vector3(2.0f, 0.0f, 0.0f));
    Hub(B()).win.Invoke(1);
    FramesFor(1.0f);
    // The line shows that B's late claim did reach A and was turned down there, not lost on the
    // way.
    EXPECT_EQ(LogCount(A(), "the match is already over here"), 1);

    // Each list must hold a single entry, 1 for the winner and 2 for the loser; a second result
    // would append another.
    EXPECT_EQ(A().finishes, std::vector<int>{1});
    EXPECT_EQ(B().finishes, std::vector<int>{2});
    // A ends with 100 saved + 7 collected + 50 for the win = 157. B ends with 20 saved + 10 for
    // the loss = 30.
    EXPECT_EQ(Coins(A()), 157);
    EXPECT_EQ(Coins(B()), 30);
    EXPECT_EQ(TextAt(A(), "UI/Final/Bonus"), "+50");
    EXPECT_EQ(TextAt(A(), "UI/Final/Total"), "157");
    EXPECT_TRUE(Score(A()).winTxt->activeSelf());
    EXPECT_FALSE(Score(A()).loseTxt->activeSelf());
    EXPECT_TRUE(Score(B()).loseTxt->activeSelf());
    EXPECT_FALSE(Score(B()).winTxt->activeSelf());
    for (auto& d : devices) {
        EXPECT_FALSE(Messages(*d).gameplayUI->activeSelf());
        // Exactly one emoji, since handling the end twice would add a second child.
        ASSERT_EQ(d->engine->Find("Emojis")->transform().childCount(), 1);
        EXPECT_EQ(d->engine->Find("Emojis")->transform().GetChild(0)->localScale(), Vector3(0.5f));
    }
    EXPECT_EQ(A().engine->Find("Emojis")->transform().GetChild(0)->gameObject().name, "Smile");
    EXPECT_EQ(B().engine->Find("Emojis")->transform().GetChild(0)->gameObject().name, "Frown");

    ASSERT_TRUE(FramesUntil([&] { return Scene(A()) == 0 && Scene(B()) == 0; }));
    EXPECT_TRUE(FramesUntil([&] { return !Net(A()).InRoom() && !Net(B()).InRoom(); }));
    // A reload would destroy these objects and clear the references, so holding them through five
    // more seconds shows that the menu stayed.
    Ref<GameObject> menuA = A().engine->Find("Menu");
    Ref<GameObject> menuB = B().engine->Find("Menu");
    FramesFor(5.0f);
    EXPECT_TRUE(menuA && menuB) << "the menu was loaded a second time";
    // The balances are read again after the return, to catch a reward paid twice.
    EXPECT_EQ(Coins(A()), 157);
    EXPECT_EQ(Coins(B()), 30);
}

TEST_F(MatchMessages, TheMastersTimeOverLosesOnEveryDevice) {
    TwoInMatch(100, 100);
    for (int i = 0; i < 7; ++i) Hub(B()).AddScoreEvent.Invoke();
    // No cars are needed here: the race is started only to let the timers run.
    for (auto& d : devices) Hub(*d).startGame.Invoke();
    while (A().timeOvers == 0) Frame(0.1f);  // the master's own timer runs out
    ASSERT_TRUE(FramesUntil([&] { return !A().finishes.empty() && !B().finishes.empty(); }));
    FramesFor(0.5f);
    EXPECT_EQ(A().finishes, std::vector<int>{2});
    EXPECT_EQ(B().finishes, std::vector<int>{2});
    // Both get the losing bonus of 10: A has 100 + 10, B has 100 + 7 + 10.
    EXPECT_EQ(Coins(A()), 110);
    EXPECT_EQ(Coins(B()), 117);
    EXPECT_EQ(TextAt(B(), "UI/Final/Bonus"), "+10");
}

TEST_F(MatchMessages, AResetSetsOnlyTheTracksBalancePiecesUpright) {
    TwoInMatch();
    Hub(A()).FixRotEvent.Invoke();
    auto angle = [&](Device& d, const char* path) {
        return d.engine->Find(path)->transform().eulerAngles().z;
    };
    EXPECT_NEAR(angle(A(), "Root/Plank"), 0.0f, 1e-4f);
    EXPECT_NEAR(angle(A(), "Root/Sign"), 20.0f, 1e-3f);
    // Counts both children of Root, the untagged Sign included, though only the tagged Plank is
    // turned.
    EXPECT_EQ(Messages(A()).rootCount, 2);
    // Gives a reset sent over the network time to arrive, so B's unchanged plank means that none
    // was sent.
    FramesFor(0.2f);
    EXPECT_NEAR(angle(B(), "Root/Plank"), 20.0f, 1e-3f) << "the reset is this device's own";
}

TEST_F(MatchMessages, AConnectionLostMidRaceEndsAsALossAndReturnsToTheMenu) {
    TwoInMatch(100, 100);
    for (auto& d : devices) Hub(*d).startGame.Invoke();
    Hub(A()).AddScoreEvent.Invoke();
    Hub(A()).AddScoreEvent.Invoke();
    // Only A's link is cut. With no server to report a result, A has to end the match by itself.
    Net(A()).Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return !A().finishes.empty(); }));
    EXPECT_EQ(A().finishes, std::vector<int>{2});
    EXPECT_TRUE(Messages(A()).connectionLostTxt->activeSelf());
    EXPECT_TRUE(Score(A()).finalPanel->activeSelf());
    // The loss is paid even without a connection: 100 saved + 2 collected + 10 = 112.
    EXPECT_EQ(Coins(A()), 112);
    ASSERT_TRUE(FramesUntil([&] { return Scene(A()) == 0; }));

    // Checked after A is back in the menu, so B has had all those frames in which to end wrongly.
    EXPECT_TRUE(B().finishes.empty()) << "the one left in the room races on";
    EXPECT_EQ(Scene(B()), 2);
}

}  // namespace
}  // namespace rh::onlinetest
