// A modified game in the room: its win, time-over, track length, coins and announced score
// count only where this device sees them plausible, and every refusal is one line naming the
// sender and the reason.
#include <gtest/gtest.h>

#include <climits>

#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "platform/net/NetClient.h"
#include "tests/online/ForgedPlayer.h"
#include "tests/online/MatchFixture.h"

namespace rh::onlinetest {
namespace {

class FairFinish : public Match {
protected:
    void SetUp() override {
        Match::SetUp();
        WriteScene({.spawner = false});
        AddDevice("Ann");
        AddDevice("Bob");
        InOneRoom();
        EnterMatch();
    }
    Device& Master() { return *devices[0]; }
    Device& Other() { return *devices[1]; }
    static int LogCount(Device& d, const std::string& part) {
        int n = 0;
        // The comparison adds 0 or 1, so a line counts once however often it holds the text.
        for (const auto& l : d.engine->log().Lines()) n += l.text.find(part) != std::string::npos;
        return n;
    }
    // Lines on `d` that refuse something from `sender` for `reason`.
    static int Refusals(Device& d, std::int32_t sender, const std::string& reason) {
        int n = 0;
        const std::string from = "from player " + std::to_string(sender);
        // Both texts must be in the same line, so a refusal of another player's message does not
        // count.
        for (const auto& l : d.engine->log().Lines())
            n += l.text.find(from) != std::string::npos && l.text.find(reason) != std::string::npos;
        return n;
    }
    static std::string LastLineWith(Device& d, const std::string& part) {
        // Stays empty when no line matches, and a search in it then fails the test.
        std::string last;
        for (const auto& l : d.engine->log().Lines())
            if (l.text.find(part) != std::string::npos) last = l.text;
        return last;
    }
    // Frames long enough for a message to go round the room.
    void Settle() { FramesFor(0.5f); }
};

TEST_F(FairFinish, AWinCountsOnlyFromTheWinPlaceAfterTheRoadsTime) {
    ForgedPlayer bob(Other());
    StartRace();
    struct Case {
        const char* what;
        double raceFor;
        Vector3 car;
        const char* refused;  // null: the win stands
    };
    // The cases share one race and their times add up: the first claim comes after about 1 s, the
    // later ones after more than 11 s. Only the first is refused for time, the next two for place.
    // The last is a few units off the win place and still counts.
    const Case cases[] = {
        {"at the win place at once", 1.0, WinPlace(), "the road takes at least"},
        {"parked at the start", 10.0, Vector3(3.0f, 3.0f, 0.0f), "win place not reached"},
        {"short of the win place", 0.0, WinPlace() - Vector3(0.0f, 0.0f, 60.0f),
         "win place not reached"},
        {"at the win place in time", 0.0, WinPlace() + Vector3(4.0f, 0.0f, 1.0f), nullptr},
    };
    int refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRaceFor(c.raceFor);
        PlaceCar(Other(), c.car);
        bob.ClaimWin();
        Settle();
        if (!c.refused) continue;
        // The log keeps earlier lines, so the expected number grows with each refused case: 1, 2,
        // 3.
        ++refused;
        for (auto& d : devices) {
            EXPECT_EQ(Refusals(*d, bob.actor(), "win refused"), refused) << "on every device";
            EXPECT_NE(LastLineWith(*d, "win refused").find(c.refused), std::string::npos);
            EXPECT_TRUE(d->finishes.empty());
        }
    }
    // The winner finishes with 1 and the other with 2. Comparing whole lists also shows that each
    // device finished exactly once.
    EXPECT_EQ(Master().finishes, std::vector<int>{2});
    EXPECT_EQ(Other().finishes, std::vector<int>{1});
    EXPECT_EQ(LogCount(Master(), "dropped"), 3);
}

TEST_F(FairFinish, ATimeOverCountsOnlyNearTheEndOfTheCountdown) {
    ForgedPlayer ann(Master());
    for (auto& d : devices) Hub(*d).startGame.Invoke();
    RunRaceFor(5.0);
    ann.ClaimTimeOver();
    Settle();
    for (auto& d : devices) {
        EXPECT_EQ(Refusals(*d, ann.actor(), "time over refused: the countdown still has"), 1);
        ASSERT_TRUE(d->finishes.empty()) << "the match must go on";
    }
    // RunRaceFor takes a duration, so the time already raced is subtracted: at 5.5 s it runs 172.5
    // s more.
    RunRaceFor(178.0 - Messages(Master()).raceSeconds());  // two seconds before the timer
    // Neither finish below may come from the master's own timer, so it must not have run out yet.
    EXPECT_EQ(Master().timeOvers, 0);
    ann.ClaimTimeOver();
    Settle();
    // Nobody wins on time over, so both devices finish with 2.
    EXPECT_EQ(Master().finishes, std::vector<int>{2});
    EXPECT_EQ(Other().finishes, std::vector<int>{2});
}

TEST_F(FairFinish, ATrackLengthCountsOnlyWhenItFitsTheTrack) {
    ForgedPlayer ann(Master());
    std::vector<int> lengths;
    Hub(Other()).setMapLength.AddListener([&](int i) { lengths.push_back(i); });
    const std::pair<std::int32_t, bool> cases[] = {
        {-100000, false}, {-1, false}, {INT_MAX, false}, {5000, false}, {0, true}, {640, true},
    };
    std::vector<int> accepted;
    int refused = 0;
    for (auto [length, fits] : cases) {
        ann.SendTrackLength(length);
        // Both branches must have type void, as push_back does, hence the cast.
        fits ? accepted.push_back(length) : void(++refused);
    }
    Settle();
    // Also checks the order: 0 and then 640 arrive, and the four other lengths never reach the
    // hub.
    EXPECT_EQ(lengths, accepted);
    EXPECT_EQ(Refusals(Other(), ann.actor(), "does not fit this track"), refused);
}

TEST_F(FairFinish, ACoinGoesOnlyForTheCarThatReachesIt) {
    ForgedPlayer bob(Other());
    StartRace();
    Ref<GameObject> coin = Master().engine->Find("Coin");
    bob.TakeCoin("Coin");  // from the start line, 40 units short of it
    Settle();
    // The reference turns false once the object is destroyed, so this shows that the refused call
    // left the coin in place.
    EXPECT_TRUE(coin);
    EXPECT_EQ(Refusals(Master(), bob.actor(), "DestroyCoin on Coin"), 1);

    PlaceCar(Other(), CoinPlace() + Vector3(1.0f, 0.0f, -3.0f));
    bob.TakeCoin("Coin");
    ASSERT_TRUE(FramesUntil([&] { return !coin; }));
    // The count is still 1, so the second call was accepted and not refused as well.
    EXPECT_EQ(Refusals(Master(), bob.actor(), "DestroyCoin on Coin"), 1);
}

TEST_F(FairFinish, AnAnnouncedScoreIsBoundedByTheTracksCoins) {
    ForgedPlayer bob(Other());
    // The second text is the score shown afterwards. 1 stands and 2 is refused, and a refused
    // score shows 0, not the 1 before it.
    const std::pair<std::int32_t, const char*> cases[] = {
        {9999, " 0"}, {-5, " 0"}, {1, " 1"}, {2, " 0"}, {0, " 0"}};
    int refused = 0;
    for (auto [score, shown] : cases) {
        SCOPED_TRACE(score);
        bob.Announce("Eve", score);
        Settle();
        EXPECT_EQ(TextAt(Master(), "UI/Gameplay/Name 1"), "Eve");
        EXPECT_EQ(TextAt(Master(), "UI/Gameplay/Score 1"), shown);
        // A sent 0 also shows 0 but is no refusal, so it is left out: the count runs 1, 2, 2, 3,
        // 3.
        refused += std::string(shown) == " 0" && score != 0;
        EXPECT_EQ(Refusals(Master(), bob.actor(), "score refused"), refused);
    }
}

}  // namespace
}  // namespace rh::onlinetest
