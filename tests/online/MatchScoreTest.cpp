// The local coins, the match timer, the result panel with its saves, the online coins and the
// scenery that waits for the start.
#include <gtest/gtest.h>

#include "online/OnlineCoin.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineScoreManager.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "tests/online/MatchFixture.h"

namespace rh::onlinetest {
namespace {

// Adds a one-device setup to the shared match fixture, for tests where no second player or room
// matters.
class MatchScore : public Match {
protected:
    void SetUp() override {
        Match::SetUp();
        // Leaves the spawner out of the scene, and does so before a test adds a device and loads
        // it.
        WriteScene({.spawner = false});
    }
    // One device on its own, in scene 2 without a room.
    Device& Offline(int coins, float adsTimer) {
        Device& d = AddDevice("Ann", 0, coins);
        // The balance and the play time are stored before the scene loads, so code that reads them
        // on loading already finds them.
        prefs(d).SetFloat("AdsTimer", adsTimer);
        // A fatal assertion returns without a value, which a function returning a reference cannot
        // do, so a failed load is only recorded here.
        EXPECT_TRUE(d.engine->LoadSceneNow(2));
        d.engine->RunFrame(1.0f / 60.0f);
        Record(d);
        return d;
    }
    static PlayerPrefs& prefs(Device& d) { return *d.engine->System<PlayerPrefs>(); }
};

TEST(OnlineTimerText, ShowsMinutesAndSeconds) {
    // Rounding comes before the split into minutes: 59.5 becomes 60 and shows 1:00, not 0:60.
    // Negative times show as zero, and 1234.4 rounds to 1234, which is 20 minutes and 34 seconds.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0:00"},  {9.0f, "0:09"},   {59.0f, "0:59"},    {60.0f, "1:00"},
        {80.0f, "1:20"}, {150.0f, "2:30"}, {180.0f, "3:00"},   {59.5f, "1:00"},
        {0.4f, "0:00"},  {-2.6f, "0:00"},  {1234.4f, "20:34"},
    };
    for (auto [seconds, shown] : cases)
        EXPECT_EQ(OnlineScoreManager::FormatTimer(seconds), shown) << seconds;
}

TEST_F(MatchScore, TheTimerWaitsForTheStartThenCountsDown) {
    Device& d = Offline(0, 0.0f);
    FramesFor(1.0f);
    EXPECT_EQ(TextAt(d, "UI/Gameplay/Timer"), "3:00") << "before the start the timer waits";
    Hub(d).startGame.Invoke();
    Frame();
    EXPECT_EQ(TextAt(d, "UI/Gameplay/Timer"), "3:00");
    // Not the master: its time-over never comes here, so the clock must rest at zero.
    const std::pair<int, const char*> checks[] = {
        {800, "1:40"}, {1210, "0:59"}, {1800, "0:00"}, {1900, "0:00"}};
    // Starts at one for the frame already run after the start, and carries on across the checks.
    // By frame 800, 799 steps of 0.1 s have taken 79.9 s off 180, leaving about 100 s, or 1:40.
    int frames = 1;
    for (auto [at, shown] : checks) {
        for (; frames < at; ++frames) Frame(0.1f);
        EXPECT_EQ(TextAt(d, "UI/Gameplay/Timer"), shown) << "after " << at << " frames";
    }
}

TEST_F(MatchScore, TheResultSavesCoinsWithTheBonusAndThePlayTime) {
    struct Case {
        int result;
        int saved;
        const char* bonus;
        bool win, lose;
    };
    // The saved sum is the old balance, the coins taken and the bonus: 100 + 7 + 50 = 157 for a
    // win and 100 + 7 + 10 = 117 for a loss. With result 3 the seven coins are not added either.
    const Case cases[] = {
        {1, 157, "+50", true, false},
        {2, 117, "+10", false, true},
        {3, 100, "", false, false},  // not a result: the panel shows, the coins stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("result " + std::to_string(c.result));
        // Each case needs a fresh device, or the balance and panel of the previous result would
        // carry over.
        devices.clear();
        Device& d = Offline(100, 40.0f);
        for (int i = 0; i < 7; ++i) Hub(d).AddScoreEvent.Invoke();
        EXPECT_EQ(TextAt(d, "UI/Gameplay/Coins"), "7");
        // 120 frames of 0.05 s make the 6 s expected below; the extra 1/60 s is the frame Offline
        // runs after loading. The race is not started here, so the play time grows even while the
        // match timer waits.
        for (int i = 0; i < 120; ++i) d.engine->RunFrame(0.05f);
        Hub(d).finishGame.Invoke(c.result);

        EXPECT_EQ(prefs(d).GetInt("Coin"), c.saved);
        EXPECT_NEAR(prefs(d).GetFloat("AdsTimer"), 40.0f + 6.0f + 1.0f / 60.0f, 1e-3f)
            << "the saved play time plus the real time spent in the match";
        OnlineScoreManager& s = Score(d);
        EXPECT_TRUE(s.finalPanel->activeSelf());
        EXPECT_EQ(s.bonusTxt->gameObject().activeSelf(), c.win || c.lose);
        if (c.win || c.lose) {
            EXPECT_EQ(s.bonusTxt->text, c.bonus);
            EXPECT_EQ(TextAt(d, "UI/Final/Total"), std::to_string(c.saved));
        }
        EXPECT_EQ(s.winTxt->activeSelf(), c.win);
        EXPECT_EQ(s.loseTxt->activeSelf(), c.lose);
    }
}

TEST_F(MatchScore, OnlyTheMastersTimerEndsTheMatchAndAWinInTheLastSecondsStands) {
    AddDevice("Ann", 0, 100);
    AddDevice("Bob", 0, 100);
    InOneRoom();
    EnterMatch();
    StartRace();
    while (Score(*devices[0]).timer > 3.5f) Frame(0.1f);
    PlaceCar(*devices[1], WinPlace());
    Hub(*devices[1]).win.Invoke(1);  // Bob wins with 3 seconds left on the master's timer
    ASSERT_TRUE(FramesUntil([&] { return devices[0]->timeOvers == 1; }));
    // One more second lets the time-over reach Bob and would expose a second one raised by Ann's
    // timer.
    FramesFor(1.0f);

    EXPECT_EQ(devices[0]->timeOvers, 1) << "raised once, when it first dropped below 0.5";
    EXPECT_EQ(devices[1]->timeOvers, 0) << "the other device's timer never ends the match";
    // Bob's timer keeps running below zero, which the shown text cannot reveal because negative
    // times also read 0:00.
    EXPECT_LT(Score(*devices[1]).timer, 0.0f);
    EXPECT_TRUE(Score(*devices[1]).isTimer);
    EXPECT_EQ(devices[0]->finishes, std::vector<int>{2});
    EXPECT_EQ(devices[1]->finishes, std::vector<int>{1});
    EXPECT_EQ(prefs(*devices[1]).GetInt("Coin"), 150) << "the late time-over changes nothing";
    // Ann's 100 coins grow by the runner-up's 10, and Bob's by the winner's 50.
    EXPECT_EQ(prefs(*devices[0]).GetInt("Coin"), 110);
}

TEST_F(MatchScore, ACoinTakenOnOneDeviceGoesOnTheOther) {
    AddDevice("Ann");
    AddDevice("Bob");
    InOneRoom();
    EnterMatch();
    // The references turn empty when their object is destroyed, which the checks below rely on; a
    // plain pointer would dangle.
    Ref<GameObject> coinA = devices[0]->engine->Find("Coin");
    Ref<GameObject> coinB = devices[1]->engine->Find("Coin");
    ASSERT_TRUE(coinA && coinB);
    SpawnCar(*devices[1], CoinPlace() - Vector3(0.0f, 0.0f, 2.0f));
    coinB->GetComponent<OnlineCoin>()->DoOthers();
    // Only Bob's engine runs this frame, so his coin must go without waiting for Ann's device.
    devices[1]->engine->RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(coinB) << "gone at once where it was taken";
    ASSERT_TRUE(FramesUntil([&] { return !coinA; }));
    // Losing the coin on Ann's side must not count as her taking it.
    EXPECT_EQ(TextAt(*devices[0], "UI/Gameplay/Coins"), "0");
}

TEST_F(MatchScore, SceneryStandsStillUntilTheRaceStarts) {
    Device& d = Offline(0, 0.0f);
    GameObject* mill = d.engine->Find("Windmill");
    FramesFor(1.0f);
    EXPECT_NEAR(mill->transform().eulerAngles().y, 0.0f, 1e-4f);
    Hub(d).startGame.Invoke();
    FramesFor(0.2f);
    // The absolute value accepts a turn in either direction; only the movement matters.
    EXPECT_GT(std::abs(mill->transform().eulerAngles().y), 5.0f);
}

}  // namespace
}  // namespace rh::onlinetest
