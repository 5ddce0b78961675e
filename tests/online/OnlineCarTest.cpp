/*
 * Tests how the player's own online car reacts to the match: results, the limits of the track,
 * coins, the win place and waypoint paths. Each test spawns cars on a MatchDevice, lets them
 * settle for some frames, then raises hub events or calls the helper's OnTriggerEnter directly, so
 * no car has to be driven to a trigger. Effects are read from the controller, the helper and the
 * hub, which carries results and the map length to the car and scores, wins and resets back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "online/IOthersOnline.h"
#include "online/OnlineCarHelper.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineMyCarController.h"
#include "online/OnlineWaypointSystem.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "tests/support/OnlineCarRig.h"

namespace rh {
namespace {

using onlinecar::BodyOf;
using onlinecar::ControllerOf;
using onlinecar::HelperOf;
using onlinecar::MatchDevice;

// An online coin stand-in: counts the calls to act on the other devices.
class OthersProbe : public Behaviour, public IOthersOnline {
public:
    int calls = 0;
    void DoOthers() override { ++calls; }
};

// The tag doubles as the object's name. The engine owns the object, so a caller that wants to know
// whether it was removed has to hold a Ref and not this pointer.
GameObject* MakeTrigger(Engine& e, const std::string& tag, const Vector3& at) {
    GameObject* go = e.CreateGameObject(tag);
    go->tag = tag;
    go->transform().SetPosition(at);
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetRadius(1.0f);
    sphere->SetTrigger(true);
    return go;
}

// The object must carry a collider, because the result is dereferenced unchecked.
Collider& ColliderOf(GameObject& go) {
    return *go.GetComponent<Collider>();
}

ScriptedInput& Input(MatchDevice& d) {
    return d.engine->System<InputSystem>()->scripted();
}

TEST(OnlineCarResult, OnlyOneAndTwoFinishTheCarAndEitherStopsTheController) {
    struct Case {
        std::vector<int> results;
        bool won, lost;
    } cases[] = {{{0}, false, false}, {{3}, false, false},  {{1}, true, false},
                 {{2}, false, true},  {{1, 2}, true, true}, {{2, 1}, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.results));
        MatchDevice d;
        GameObject* car = d.SpawnCar();
        d.Run(90);  // settle on the wheels
        for (int r : k.results) d.hub->finishGame.Invoke(r);
        OnlineMyCarController& c = ControllerOf(*car);
        OnlineCarHelper& h = HelperOf(*car);
        EXPECT_EQ(c.won(), k.won);
        EXPECT_EQ(c.lost(), k.lost);
        EXPECT_EQ(h.isWin, k.won);
        EXPECT_EQ(h.isLose, k.lost);

        const Vector3 at = car->transform().position();
        // The key goes down after the result was sent. Throttle that stays at 0 shows the input is
        // ignored, and the distance shows that the car stays put.
        Input(d).Press("<Keyboard>/w");
        d.Run(60);
        const bool finished = k.won || k.lost;
        EXPECT_EQ(c.throttleAxisValue() > 0.0f, !finished);
        const float moved = glm::distance(car->transform().position(), at);
        if (finished) {
            EXPECT_LT(moved, 0.15f);  // at most the last of settling on the springs
        } else {
            EXPECT_GT(moved, 1.0f);
        }
    }
}

TEST(OnlineCarReset, TheTrackEndsAThousandPastTheReceivedLength) {
    struct Case {
        const char* what;
        // A length moves the far limit to 1000 plus that length: 500 puts it at 1500, so a car at
        // 1400 races on, although it would be reset with no length received.
        int length;  // -1: none received
        Vector3 at;
        bool reset;
    } cases[] = {{"no length, just past 1000", -1, {0, 1, 1000.5f}, true},
                 {"no length, short of 1000", -1, {0, 1, 999.0f}, false},
                 {"length 500, at 1400", 500, {0, 1, 1400.0f}, false},
                 {"length 500, past 1500", 500, {0, 1, 1500.5f}, true},
                 {"behind the start", 500, {0, 1, -50.5f}, true},
                 {"below -20", 500, {0, -20.5f, 10.0f}, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MatchDevice d;
        GameObject* car = d.SpawnCar();
        d.Run(90);
        int fixes = 0;
        d.hub->FixRotEvent.AddListener([&] { ++fixes; });
        if (k.length >= 0) d.hub->setMapLength.Invoke(k.length);
        // Speed and a tilt are given first, so that the checks for zero velocity and no rotation
        // can fail if a reset moves the car without clearing them.
        BodyOf(*car).SetVelocity({3, 4, 5});
        car->transform().SetPositionAndRotation(k.at, EulerDegrees(30, 60, 0));
        // Just one frame: the car is put back at (0, 4, 0), above the road, and further frames
        // would let it fall away from the exact place compared below.
        d.Run(1);
        EXPECT_EQ(fixes, k.reset ? 1 : 0);
        if (!k.reset) continue;
        EXPECT_EQ(car->transform().position(), Vector3(0, 4, 0));
        EXPECT_EQ(BodyOf(*car).velocity(), Vector3(0.0f));
        EXPECT_EQ(car->transform().rotation(), Quaternion(1, 0, 0, 0));
    }
}

TEST(OnlineCarTriggers, CoinsCountOnTheHubAndOnlineCoinsRemoveThemselves) {
    MatchDevice d;
    GameObject* car = d.SpawnCar();
    d.Run(90);
    OnlineCarHelper& h = HelperOf(*car);
    int scores = 0;
    d.hub->AddScoreEvent.AddListener([&] { ++scores; });

    GameObject* online = MakeTrigger(*d.engine, "Coin", {0, 1, 40});
    auto* probe = online->AddComponent<OthersProbe>();
    // A Ref turns false once its object is destroyed, which makes it possible to ask about the
    // coin after the frame that may remove it.
    Ref<GameObject> plain(MakeTrigger(*d.engine, "Coin", {0, 1, 50}));
    Ref<GameObject> wcoin(MakeTrigger(*d.engine, "WCoin", {0, 1, 60}));
    Ref<GameObject> onlineRef(online);
    // Remembered so the end of the test can show that picking up coins leaves the helper's lastPos
    // as it was.
    const Vector3 safe = h.lastPos;
    d.Run(1);

    h.OnTriggerEnter(ColliderOf(*online));
    EXPECT_EQ(scores, 1);
    EXPECT_EQ(probe->calls, 1);
    h.OnTriggerEnter(ColliderOf(*plain));
    EXPECT_EQ(scores, 2);
    h.OnTriggerEnter(ColliderOf(*wcoin));
    EXPECT_EQ(scores, 3);
    // The removal is looked at after a full frame, so a destruction put off to the end of the
    // frame has happened by then.
    d.Run(1);
    EXPECT_TRUE(onlineRef);  // its own DoOthers removes it, not the helper
    EXPECT_TRUE(plain);
    EXPECT_FALSE(wcoin);
    EXPECT_EQ(h.lastPos, safe);
}

TEST(OnlineCarTriggers, TheWinPlaceAsksTheHubUntilTheMatchHasEnded) {
    MatchDevice d;
    GameObject* car = d.SpawnCar();
    d.Run(90);
    std::vector<int> wins;
    d.hub->win.AddListener([&](int i) { wins.push_back(i); });
    GameObject* goal = MakeTrigger(*d.engine, "Win", {0, 1, 80});
    d.Run(1);
    OnlineCarHelper& h = HelperOf(*car);
    h.OnTriggerEnter(ColliderOf(*goal));
    h.OnTriggerEnter(ColliderOf(*goal));  // no result yet: the car is still racing
    // Touching the goal merely asks the hub, so two touches give two requests; the helper's own
    // isWin stays false until a result comes back through finishGame.
    EXPECT_EQ(wins, (std::vector<int>{1, 1}));
    EXPECT_FALSE(h.isWin);
    d.hub->finishGame.Invoke(2);
    h.OnTriggerEnter(ColliderOf(*goal));
    EXPECT_EQ(wins.size(), 2u);
}

// A path with two points ahead of the start, its trigger around `at`.
GameObject* MakePath(Engine& e, const Vector3& at) {
    GameObject* root = e.CreateGameObject("Path");
    root->transform().SetPosition(at);
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize({4, 4, 4});
    box->SetTrigger(true);
    root->AddComponent<OnlineWaypointSystem>();
    for (int i = 0; i < 2; ++i) {
        GameObject* p = e.CreateGameObject("Point " + std::to_string(i), root);
        // The points lie 3 above the root and 5 and 10 ahead of it. For a path at (0, 1, 30) they
        // are (0, 4, 35) and (0, 4, 40).
        p->transform().SetPosition(at + Vector3(0.0f, 3.0f, 5.0f * static_cast<float>(i + 1)));
    }
    return root;
}

TEST(OnlineWaypoints, APathFliesTheCarThatEnteredItNotTheFirstOneFound) {
    MatchDevice d;
    GameObject* path = MakePath(*d.engine, {0, 1, 30});
    d.Run(40);  // set-up done before any car exists, as in the match
    EXPECT_TRUE(d.engine->log().Contains("Car Not Found"));
    // This car is spawned first and stands 20 to the side. A path that took whichever car it
    // found, instead of the one that entered, could pick it and fail the checks on both cars.
    GameObject* first = d.SpawnCar(1, {-20, 1, 0});
    GameObject* second = d.SpawnCar(2, {0, 1, 0});
    d.Run(60);
    OnlineCarHelper& entering = HelperOf(*second);
    entering.OnTriggerEnter(ColliderOf(*path));
    EXPECT_EQ(entering.status, Status::waypoints);
    EXPECT_TRUE(ControllerOf(*second).waypointMode());
    EXPECT_EQ(HelperOf(*first).status, Status::normal);
    EXPECT_FALSE(ControllerOf(*first).waypointMode());

    // The flight's length is not fixed, so the loop ends when the status changes; 600 frames are
    // the cap that stops a stuck flight from hanging the test.
    for (int i = 0; i < 600 && entering.status == Status::waypoints; ++i) d.Run(1);
    EXPECT_EQ(entering.status, Status::normal);
    EXPECT_FALSE(ControllerOf(*second).waypointMode());
    EXPECT_GT(second->transform().position().z, 39.0f);  // flown to the last point
    EXPECT_LT(first->transform().position().z, 1.0f);
}

}  // namespace
}  // namespace rh
