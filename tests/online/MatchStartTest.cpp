// The start of the match: the loading steps, the master's map number, one car per device at
// its start place, the start once both cars exist, and the ways back to the menu before it.
#include <gtest/gtest.h>

#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineScoreManager.h"
#include "online/OnlineSpawnManager.h"
#include "platform/net/NetClient.h"
#include "platform/ui/Text.h"
#include "tests/online/MatchFixture.h"

namespace rh::onlinetest {
namespace {

// What one device showed and spawned, sampled every frame and at the hub's notifications.
struct Watch {
    std::vector<std::string> statuses;  // distinct in a row
    // Kept apart from the statuses because this text is gone again before the next frame is
    // sampled: the list a device is expected to collect has no "Spawning Brimvale..." in it.
    std::string statusAtSpawn;
    std::string carName;
    Vector3 carAt{0.0f};
    double spawnedAfter = -1.0;
    std::size_t playersAtStart = 0;
};

class MatchStart : public Match {
protected:
    Device& A() { return *devices[0]; }
    Device& B() { return *devices[1]; }

    // Call this right after EnterMatch: the time of the call is the zero that spawnedAfter counts
    // from, so a late call would shorten the measured wait. The listeners hold w by reference, so
    // the Watch has to outlive the last frame in which the hub can notify.
    void WatchDevice(Device& d, Watch& w) {
        const double sceneStart = d.engine->time().time;
        Engine* engine = d.engine.get();
        Hub(d).setPlayer.AddListener([&w, engine, sceneStart](Transform* car) {
            w.statusAtSpawn = engine->FindObjectOfType<OnlineSpawnManager>()->loadingTxt->text;
            w.carName = car->gameObject().name;
            w.carAt = car->position();
            w.spawnedAfter = engine->time().time - sceneStart;
        });
        Hub(d).startGame.AddListener(
            [&w, engine] { w.playersAtStart = engine->FindGameObjectsWithTag("Player").size(); });
        watches.push_back({&d, &w});
    }
    void Sample() {
        // The pairs are pointers to the caller's devices and watches, so both have to stay in
        // place for as long as sampling goes on.
        for (auto [d, w] : watches) {
            // The spawner's text is read in scene 2 alone; a device that has gone back to the
            // menu, scene 0, is skipped instead of being asked for a spawner.
            if (Scene(*d) != 2) continue;
            const std::string s = Spawner(*d).loadingTxt->text;
            // A text joins the list when it differs from the last one, so "Loading..." shown for a
            // hundred frames is one entry, while a text that came back later would be listed
            // again.
            if (w->statuses.empty() || w->statuses.back() != s) w->statuses.push_back(s);
        }
    }
    bool SampledUntil(const std::function<bool()>& done) {
        // Sampling comes before the check, so the frame that ends the wait is still recorded and
        // the last status before the start is not lost.
        return FramesUntil([&] {
            Sample();
            return done();
        });
    }

    std::vector<std::pair<Device*, Watch*>> watches;
};

TEST_F(MatchStart, BothDevicesGoThroughTheStepsSpawnAtTheirPlacesAndStartTogether) {
    AddDevice("Ann", 0);
    AddDevice("Bob", 2);
    InOneRoom();
    EnterMatch();
    Watch wa, wb;
    WatchDevice(A(), wa);
    WatchDevice(B(), wb);
    ASSERT_TRUE(SampledUntil([&] { return A().startGames == 1 && B().startGames == 1; }));
    // The half second past the start gives a second startGame time to show up in the counts below,
    // and lets the match timer drop under its 180.
    FramesFor(0.5f);

    const std::vector<std::string> steps = {"Loading...", "Spawning Map...",
                                            "Send Info To Other Player...", "Ready?"};
    for (auto [w, name, at] : {std::tuple{&wa, "Test Car 1", Vector3(-3, 3, 0)},
                               {&wb, "Test Car 3", Vector3(3, 3, 0)}}) {
        EXPECT_EQ(w->statuses, steps);
        EXPECT_EQ(w->statusAtSpawn, "Spawning Brimvale...");
        EXPECT_EQ(w->carName, name) << "saved car N races as Cars/Online/N+1";
        EXPECT_EQ(w->carAt, at) << "the master starts at place 0, the other at place 1";
        // The small tolerance absorbs rounding in the subtraction of two clock readings, so a
        // spawn at exactly seven seconds still passes.
        EXPECT_GE(w->spawnedAfter, 7.0 - 1e-6);
        EXPECT_EQ(w->playersAtStart, 2u) << "the race starts once both cars are here";
    }
    for (auto& d : devices) {
        EXPECT_EQ(d->startGames, 1);
        EXPECT_TRUE(Spawner(*d).isStarted);
        EXPECT_FALSE(Messages(*d).loadingPanel->activeSelf());
        EXPECT_LT(Score(*d).timer, 180.0f) << "the match timer runs";
    }
    // The number has to agree on both devices, whichever it is; the test pins its range, 0 to 9,
    // and not a value.
    EXPECT_EQ(Spawner(A()).mapNum, Spawner(B()).mapNum);
    EXPECT_GE(Spawner(A()).mapNum, 0);
    EXPECT_LT(Spawner(A()).mapNum, 10);
    EXPECT_EQ(TextAt(A(), "UI/Gameplay/Name 1"), "Bob");
    EXPECT_EQ(TextAt(B(), "UI/Gameplay/Name 1"), "Ann");
}

TEST_F(MatchStart, APlayerLeavingBeforeTheStartSendsTheOtherToTheMenu) {
    struct Case {
        const char* what;
        bool masterLeaves;
        float after;
    };
    // These waits all end before the seven seconds that the first test demands ahead of a spawn,
    // so the player leaves while no car exists yet. The two master cases sit on either side of the
    // sending of the map.
    const Case cases[] = {
        {"the other leaves while loading", false, 2.0f},
        {"the master leaves before sending the map", true, 2.0f},
        {"the master leaves once the map was sent", true, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs fresh devices. A() and B() look up by index, so after the clear they
        // mean the new pair, and references to the old devices must not be used any more.
        devices.clear();
        AddDevice("Ann");
        AddDevice("Bob");
        InOneRoom();
        EnterMatch();
        Device& leaver = c.masterLeaves ? A() : B();
        Device& stays = c.masterLeaves ? B() : A();
        FramesFor(c.after);
        Net(leaver).LeaveRoom();
        ASSERT_TRUE(FramesUntil([&] { return Scene(stays) == 0; }));
        // Waited for separately, because the menu scene can be there before the client has
        // finished leaving the room.
        EXPECT_TRUE(FramesUntil([&] { return !Net(stays).InRoom(); }));
        EXPECT_EQ(stays.startGames, 0);
    }
}

TEST_F(MatchStart, ACarThatCannotSpawnSendsBothBackAfterReady) {
    AddDevice("Ann", 0);
    AddDevice("Bob", 4);  // no Cars/Online/5 in this install
    InOneRoom();
    EnterMatch();
    std::string lastStatusA;
    // The text is overwritten on every frame spent in scene 2, so when the wait ends it holds the
    // last status the master showed before the menu.
    ASSERT_TRUE(FramesUntil([&] {
        if (Scene(A()) == 2) lastStatusA = Spawner(A()).loadingTxt->text;
        return Scene(A()) == 0 && Scene(B()) == 0;
    }));
    EXPECT_EQ(lastStatusA, "Ready?") << "the master waited for the second car";
    EXPECT_TRUE(FramesUntil([&] { return !Net(B()).InRoom(); }));
    EXPECT_EQ(A().startGames + B().startGames, 0);
}

TEST_F(MatchStart, ALeaverAfterTheStartChangesNothing) {
    AddDevice("Ann");
    AddDevice("Bob");
    InOneRoom();
    EnterMatch();
    ASSERT_TRUE(FramesUntil([&] { return A().startGames == 1 && B().startGames == 1; }));
    Net(B()).LeaveRoom();
    // Wait until A has seen the departure; otherwise the three seconds below could pass partly
    // with B still counted in the room.
    ASSERT_TRUE(FramesUntil([&] { return Net(A()).RoomPlayerCount() == 1; }));
    const float timer = Score(A()).timer;
    FramesFor(3.0f);
    EXPECT_EQ(Scene(A()), 2);
    EXPECT_TRUE(Net(A()).InRoom());
    // Three seconds are run and a drop of more than two is asked for, which proves the timer kept
    // counting down and leaves a second of slack.
    EXPECT_LT(Score(A()).timer, timer - 2.0f);
    EXPECT_TRUE(A().finishes.empty());
}

TEST_F(MatchStart, AloneInTheRoomTheRaceStartsWithOneCar) {
    AddDevice("Ann");
    // The room is made by hand here, since there is no second device to bring into it.
    Connect(A());
    Net(A()).CreateRoom();
    ASSERT_TRUE(FramesUntil([&] { return Net(A()).InRoom(); }));
    EnterMatch();
    ASSERT_TRUE(FramesUntil([&] { return A().startGames == 1; }));
    EXPECT_EQ(A().engine->FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(Scene(A()), 2);
}

TEST_F(MatchStart, AConnectionLostBeforeTheStartReturnsToTheMenu) {
    AddDevice("Ann");
    AddDevice("Bob");
    InOneRoom();
    EnterMatch();
    FramesFor(3.0f);
    // This cuts the connection instead of leaving the room, and the player who is still connected
    // is expected back in the menu as well.
    Net(B()).Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return Scene(B()) == 0 && Scene(A()) == 0; }));
    EXPECT_EQ(A().startGames + B().startGames, 0);
}

}  // namespace
}  // namespace rh::onlinetest
