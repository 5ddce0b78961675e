/*
 * Checks the car helper: resets to the safe place, coins, jumps, air moves, flips, the end of a
 * level, saved paint, fans, pauses and waypoint flights. Some tests call OnTriggerEnter by hand to
 * see the helper's reaction alone; others bring the car and a volume together so that the physics
 * reports the contact. During a flight the helper's status is waypoints and the controller's
 * waypointMode follows it; both go back when the last point is reached. Small builders supply the
 * tagged triggers, track pieces and paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/GameManager.h"
#include "game/ScoreManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "tests/car/CarScene.h"
#include "tests/support/TestEngine.h"
#include "track/MapGenerator.h"
#include "track/MapObject.h"
#include "track/WaypointSystem.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

using test::CarScene;

// A trigger volume with a tag, optionally under a track piece.
GameObject* MakeTrigger(Engine& e, const std::string& tag, const Vector3& at, GameObject* parent,
                        float radius = 1.0f) {
    GameObject* go = e.CreateGameObject(tag, parent);
    go->tag = tag;
    // A world position even under a parent: a coin made at (2, 1, 101) inside a piece at (0, 0,
    // 100) is not shifted by the piece.
    go->transform().SetPosition(at);
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetRadius(radius);
    sphere->SetTrigger(true);
    return go;
}

// The shaft flag decides whether a coin inside this piece may move the safe place.
GameObject* MakePiece(Engine& e, bool shaft, const Vector3& at) {
    GameObject* piece = e.CreateGameObject(shaft ? "Shaft Piece" : "Road Piece");
    piece->transform().SetPosition(at);
    auto* flags = piece->AddComponent<MapObject>();
    flags->isOnlineReady = true;  // no coin sensor; the test places its own coin
    flags->isShaft = shaft;
    return piece;
}

TEST(CarHelperReset, ACarOffTheTrackComesBackToItsLastSafePlace) {
    struct Case {
        const char* what;
        Vector3 at;
    } cases[] = {{"below -20", {0, -20.5f, 10}},
                 {"above 200", {0, 200.5f, 10}},
                 {"past the road end", {0, 1, 551}},
                 {"behind the start", {0, 1, -50.5f}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CarScene s;
        // With the road end at 500 the case at z = 551 lies 51 past it. The value is static and
        // outlives the scene, so each case sets it again.
        MapGenerator::mapPosZ = 500.0f;
        int resets = 0;
        s.session().FixRotEvent.AddListener([&] { ++resets; });
        s.Settle();
        // No reset while settling, so the one counted after the next frame comes from the move
        // alone.
        EXPECT_EQ(resets, 0);
        // Speed and tilt are both non-zero beforehand, so the checks below show that the reset
        // clears them.
        s.body().SetVelocity({3, 4, 5});
        s.car().transform().SetPositionAndRotation(k.at, EulerDegrees(40, 70, 10));
        s.Run(1);
        EXPECT_EQ(resets, 1);
        // The safe place of a car that has not yet taken a coin on a road piece.
        EXPECT_EQ(s.car().transform().position(), Vector3(0, 4, 0));
        EXPECT_EQ(s.body().velocity(), Vector3(0.0f));
        EXPECT_EQ(s.car().transform().rotation(), Quaternion(1, 0, 0, 0));
    }
}

TEST(CarHelperCoins, EachCoinCountsOnceAndOnlyOffShaftsMovesTheSafePlace) {
    struct Case {
        const char* piece;  // "shaft", "road" or none
        bool movesLastPos;
    } cases[] = {{"shaft", false}, {"road", true}, {nullptr, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.piece ? k.piece : "no piece");
        CarScene s;
        s.Settle();
        CarHelper& h = s.helper();
        const Vector3 safe = h.lastPos;
        GameObject* piece =
            k.piece ? MakePiece(s.engine(), std::string(k.piece) == "shaft", {0, 0, 100}) : nullptr;
        // The coin sits two levels below the piece, so the helper has to look past the direct
        // parent to find it.
        GameObject* holder = piece ? s.engine().CreateGameObject("Ground", piece) : nullptr;
        GameObject* coin = MakeTrigger(s.engine(), "Coin", {2, 1, 101}, holder);
        // A Ref becomes empty once its object is destroyed; the raw pointer must not be used after
        // the next frame.
        Ref<GameObject> coinRef(coin);
        s.Run(1);
        h.OnTriggerEnter(*coin->GetComponent<SphereCollider>());
        h.OnTriggerEnter(*coin->GetComponent<SphereCollider>());  // again in the same frame
        s.Run(1);
        // Two entries give one point. The object is still there for the second call, so its
        // removal alone cannot keep the count right.
        EXPECT_EQ(s.score().coin, 1);
        EXPECT_FALSE(coinRef);
        // On a road piece the safe place moves to 4 above the coin: (2, 1, 101) gives (2, 5, 101).
        EXPECT_EQ(h.lastPos, k.movesLastPos ? Vector3(2, 5, 101) : safe);
    }
}

TEST(CarHelperCoins, DrivingThroughCoinsTakesThemThroughThePhysics) {
    CarScene s;
    s.Settle();
    Ref<GameObject> coin(MakeTrigger(s.engine(), "Coin", {0, 1, 15}, nullptr));
    Ref<GameObject> wcoin(MakeTrigger(s.engine(), "WCoin", {0, 1, 30}, nullptr));
    const Vector3 safe = s.helper().lastPos;
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(5.0f);
    // The coins lie at z = 15 and z = 30, so a car beyond 35 has passed both.
    ASSERT_GT(s.car().transform().position().z, 35.0f);
    EXPECT_FALSE(coin);
    EXPECT_FALSE(wcoin);
    EXPECT_EQ(s.score().coin, 2);
    EXPECT_EQ(s.helper().lastPos, safe);  // neither belongs to a piece
}

float UpSpeed(CarScene& s) {
    return s.body().velocity().y;
}

TEST(CarHelperAir, JumpOnlyFromTheGround) {
    CarScene s;
    s.Settle();
    ASSERT_TRUE(s.helper().isGround);
    auto* jumpSound = s.engine().Find("Jump SFX")->GetComponent<AudioSource>();
    s.input().Press("<Keyboard>/space");
    s.Run(3);
    // The jump is a force of 500000 over one physics step of 0.02 s, so the speed gained is force
    // x step / mass. The check asks for 80 percent because gravity has already taken its share by
    // the third frame.
    const float kick = 500000.0f * 0.02f / s.body().mass();
    EXPECT_GT(UpSpeed(s), 0.8f * kick);
    EXPECT_EQ(jumpSound->playCount(), 1);
    s.input().Release("<Keyboard>/space");
    s.Run(12);
    ASSERT_FALSE(s.helper().isGround);
    float before = UpSpeed(s);
    s.input().Press("<Keyboard>/space");
    s.Run(3);
    EXPECT_LT(UpSpeed(s), before);  // gravity only
    EXPECT_EQ(jumpSound->playCount(), 1);
}

TEST(CarHelperAir, TurboAndAirTurnOnlyOffTheGround) {
    CarScene s;
    s.Settle();
    s.controller().SetEnabled(false);  // only the helper acts on the keys
    s.input().Press("<Keyboard>/w");
    s.input().Press("<Keyboard>/d");
    s.RunSeconds(0.5f);
    EXPECT_LT(glm::length(s.body().velocity()), 0.2f);
    EXPECT_LT(AngleDegrees(s.car().transform().rotation(), Quaternion(1, 0, 0, 0)), 1.0f);

    s.input().ReleaseAll();
    // High enough to stay off the ground for the rest of the test, which lasts about a second.
    s.car().transform().SetPosition({0, 60, 0});
    s.Run(1);
    ASSERT_FALSE(s.helper().isGround);
    s.input().Press("<Keyboard>/w");
    s.Run(30);
    // A force added in a frame acts over the next physics step: 30 frames, 30 steps' worth.
    const float push = s.helper().turboForce / s.body().mass() * 0.02f * 30.0f;
    // Half a second holds 25 steps of 0.02 s, but pushes from two frames that fall before the same
    // step add up, so all 30 frames count.
    EXPECT_NEAR(s.ForwardSpeed(), push, 0.1f * push);
    s.input().Release("<Keyboard>/w");
    s.input().Press("<Keyboard>/d");
    const float yaw = s.car().transform().eulerAngles().y;
    s.RunSeconds(0.5f);
    EXPECT_NEAR(s.car().transform().eulerAngles().y - yaw, s.helper().rotSpeed * 0.5f, 3.0f);
}

TEST(CarHelperAir, FlipSetsUprightOnceEveryThreeSeconds) {
    CarScene s;
    s.Settle();
    auto* flipButton = s.engine().Find("Flip Btn")->GetComponent<Button>();
    auto* flipSound = s.engine().Find("Flip SFX")->GetComponent<AudioSource>();
    // Heading and roll are both set, so the identity rotation expected after the flip shows that
    // it drops the heading too.
    s.car().transform().SetPositionAndRotation({0, 5, 0}, EulerDegrees(0, 30, 170));
    s.Run(1);
    EXPECT_TRUE(flipButton->interactable);
    s.input().Press("<Keyboard>/q");
    s.Run(1);
    EXPECT_EQ(s.car().transform().rotation(), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(s.body().velocity(), Vector3(0.0f));
    EXPECT_EQ(flipSound->playCount(), 1);
    s.input().Release("<Keyboard>/q");
    s.Run(1);
    EXPECT_FALSE(flipButton->interactable);

    s.car().transform().SetRotation(EulerDegrees(0, 0, 90));
    s.RunSeconds(2.5f);
    s.input().Press("<Keyboard>/q");  // 2.5 s after the flip: refused
    s.Run(1);
    EXPECT_EQ(flipSound->playCount(), 1);
    s.input().Release("<Keyboard>/q");
    // 2.5 s and 0.6 s together pass the 3 s wait, so the next press is accepted.
    s.RunSeconds(0.6f);
    EXPECT_TRUE(flipButton->interactable);
    s.input().Press("<Keyboard>/q");
    s.Run(1);
    EXPECT_EQ(flipSound->playCount(), 2);
    EXPECT_EQ(s.car().transform().rotation(), Quaternion(1, 0, 0, 0));
}

TEST(CarHelperEnd, TheWinPlaceCountsOnlyWhileTheLevelIsOpen) {
    CarScene s;
    s.Settle();
    int wins = 0;
    s.session().WinEvnet.AddListener([&] { ++wins; });
    GameObject* win = MakeTrigger(s.engine(), "Win", {0, 1, 60}, nullptr);
    // Losing first closes the level, so the win place entered next must raise no WinEvnet.
    s.session().LoseEvent.Invoke();
    s.helper().OnTriggerEnter(*win->GetComponent<SphereCollider>());
    EXPECT_EQ(wins, 0);
    s.Run(5);
    EXPECT_EQ(s.body().velocity(), Vector3(0.0f));  // held still once lost
}

TEST(CarHelperPaint, TheSavedPaintOrPaintZeroWithAWarning) {
    // 99 and -1 fall outside the material list on either side, so both end at paint 0 with a
    // warning; 3 is a valid index.
    struct Case {
        int saved;
        int painted;
        bool warns;
    } cases[] = {{3, 3, false}, {99, 0, true}, {-1, 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.saved);
        Settings settings;
        // Created before the scene and so destroyed after it, because the scene keeps its data in
        // this folder.
        auto dir = std::make_unique<test::TempDir>();
        {
            // The inner block ends this object's life before the scene opens the same folder, so
            // the saved index is in the file by then.
            auto prefs = std::make_unique<PlayerPrefs>(dir->path() / PlayerPrefs::kFileName);
            prefs->SetInt("Material", k.saved);
        }
        settings.Set("data-dir", dir->str());
        CarScene s(1, settings);
        s.Run(1);
        const Material* paint =
            s.car().transform().GetChild(0)->gameObject().GetComponent<MeshRenderer>()->material;
        ASSERT_GT(s.helper().materials.size(), 3u);
        EXPECT_EQ(paint, s.helper().materials[k.painted]);
        bool warned = false;
        for (auto& line : s.engine().log().Lines())
            warned |=
                line.level == Log::Level::Warning && line.text.find("paint") != std::string::npos;
        EXPECT_EQ(warned, k.warns);
    }
}

// A path of points above the road (three unless told), its trigger out of the car's way.
struct Path {
    // Puts the trigger box and the WaypointSystem on the root and one child per point below it;
    // child order is flying order. The points are placed in world space after the root, so the
    // root's position does not shift them.
    explicit Path(Engine& e,
                  const std::vector<Vector3>& points = {{0, 6, 30}, {8, 9, 55}, {0, 5, 80}},
                  const Vector3& trigger = {0, 1, -30}) {  // out of the car's way: entered by hand
        root = e.CreateGameObject("Path");
        root->transform().SetPosition(trigger);
        auto* box = root->AddComponent<BoxCollider>();
        box->SetSize({4, 2, 4});
        box->SetTrigger(true);
        system = root->AddComponent<WaypointSystem>();
        for (size_t i = 0; i < points.size(); ++i)
            e.CreateGameObject("Point " + std::to_string(i), root)
                ->transform()
                .SetPosition(points[i]);
    }
    GameObject* root;
    WaypointSystem* system;
};

TEST(Autopilot, FliesEachPointAtExactlyTheWaypointSpeedWithGravityOff) {
    CarScene s;
    Path path(s.engine());
    s.Settle();
    CarHelper& h = s.helper();
    ASSERT_EQ(path.system->carHelper.get(), &h);
    EXPECT_TRUE(s.engine().log().Contains("Car Helper Found"));
    h.OnTriggerEnter(*path.root->GetComponent<BoxCollider>());
    EXPECT_EQ(h.status, Status::waypoints);
    EXPECT_TRUE(s.controller().waypointMode());
    ASSERT_EQ(h.pointTarget.get(), path.root->transform().GetChild(0));

    std::vector<int> visited{0};
    int frames = 0;
    while (h.status == Status::waypoints && frames++ < 1000) {
        // Read before the frame: if the target changes during it, this is the point just reached,
        // and the car has to be within 0.5 of it.
        Transform* target = h.pointTarget.get();
        s.Run(1);
        // The frame that reaches the last point ends the flight, so the speed and gravity checks
        // no longer apply.
        if (h.status != Status::waypoints) break;
        EXPECT_FALSE(s.body().useGravity());
        EXPECT_NEAR(glm::length(s.body().velocity()), h.waypointSpeed, 1e-3f);
        if (h.pointTarget.get() != target) {
            EXPECT_LT(glm::distance(s.car().transform().position(), target->position()),
                      0.5f + 1e-4f);
            visited.push_back(h.pointTarget->GetSiblingIndex());
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(h.status, Status::normal);
    EXPECT_FALSE(h.pointTarget);
    EXPECT_FALSE(s.controller().waypointMode());
    EXPECT_EQ(path.system->GetNextWaypoint(path.root->transform().GetChild(2)), nullptr);
    s.Run(1);
    EXPECT_TRUE(s.body().useGravity());
}

TEST(Autopilot, AOnePointPathFliesToItAndEndsThere) {
    CarScene s;
    Path path(s.engine(), {{0, 6, 20}});
    s.Settle();
    CarHelper& h = s.helper();
    h.OnTriggerEnter(*path.root->GetComponent<BoxCollider>());
    ASSERT_EQ(h.status, Status::waypoints);
    ASSERT_EQ(h.pointTarget.get(), path.root->transform().GetChild(0));
    int frames = 0;
    while (h.status == Status::waypoints && frames++ < 600) s.Run(1);
    EXPECT_EQ(h.status, Status::normal);
    EXPECT_FALSE(h.pointTarget);
    EXPECT_FALSE(s.controller().waypointMode());
    EXPECT_LT(glm::distance(s.car().transform().position(), Vector3(0, 6, 20)), 0.5f + 1e-3f);
    // The time must match 20 units at waypointSpeed; a detour would take longer.
    EXPECT_NEAR(frames * CarScene::kFrame, 20.0f / h.waypointSpeed, 0.1f) << "flown straight";
}

// A path that lets the car go straight into the next one, which runs down and aside: the car
// flies both upright (the look's up hint along -Z rolled it onto its roof on such a leg, and
// through a full turn in 1.1 s) and each hands it on level and without spin.
TEST(Autopilot, TwoPathsInARowHandTheCarOnUpright) {
    CarScene s;
    Path first(s.engine(), {{0, 3, 15}, {0, 4, 30}});
    Path second(s.engine(), {{6, 3, 50}, {12, 1.5f, 62}}, {0, 4, 33});
    s.Settle();
    CarHelper& h = s.helper();
    h.OnTriggerEnter(*first.root->GetComponent<BoxCollider>());
    ASSERT_EQ(h.status, Status::waypoints);
    int handOvers = 0;
    bool flying = true, second_flown = false;
    float lowest = 1.0f;
    for (int frame = 0; frame < 900; ++frame) {
        s.Run(1);
        // up().y is the cosine of the tilt: 1 is upright, 0 on its side, -1 on the roof. The limit
        // of 0.9 below allows about 26 degrees, 0.999 at a hand-over about 2.6.
        lowest = std::min(lowest, s.car().transform().up().y);
        const bool now = h.status == Status::waypoints;
        if (flying && !now) {
            ++handOvers;
            EXPECT_GT(s.car().transform().up().y, 0.999f)
                << "let go tilted, hand-over " << handOvers;
            EXPECT_EQ(s.body().angularVelocity(), Vector3(0.0f)) << "let go spinning";
        }
        // Going from one path into the next within a frame leaves the status at waypoints, so the
        // system has to be compared to notice it.
        if (now && h.wSystem.get() == second.system) second_flown = true;
        flying = now;
        if (second_flown && !flying) break;
    }
    ASSERT_TRUE(second_flown) << "the car never reached the second path";
    EXPECT_GE(handOvers, 1);  // from the first into the second it may go in one frame
    EXPECT_GT(lowest, 0.9f) << "rolled while flying";
    s.RunSeconds(1.5f);
    EXPECT_GT(s.car().transform().up().y, 0.95f) << "landed on its wheels";
}

// A fan's volume pushes the car away from the fan's side, once, when the car comes in.
TEST(CarHelperTriggers, AFanPushesTheCarAwayFromItsSide) {
    for (float side : {4.0f, -4.0f}) {
        SCOPED_TRACE(side);
        CarScene s;
        s.Settle();
        const Vector3 at = s.car().transform().position();
        GameObject* wind = s.engine().CreateGameObject("Wind");
        wind->tag = "Fan";
        wind->transform().SetPosition(at + Vector3(side, 0, 0));
        auto* volume = wind->AddComponent<BoxCollider>();
        // The half width is 4 + 1 = 5 and the centre is 4 from the car, so the volume reaches 1
        // past the car's centre and contains it from the start.
        volume->SetSize({2.0f * std::fabs(side) + 2.0f, 3.0f, 6.0f});
        volume->SetTrigger(true);
        s.Run(3);
        // Multiplying by side serves both cases: the push is towards -x for a fan at +4 and +x for
        // one at -4, so the product is negative. Below -5 means more than 5 / 4 = 1.25 units a
        // second.
        EXPECT_LT(s.body().velocity().x * side, -5.0f) << "pushed away at once";
        s.RunSeconds(0.5f);
        EXPECT_LT((s.car().transform().position().x - at.x) * side, -2.0f);
    }
}

// Control comes back a tenth of a second of game time after the session gives it back: a jump
// is refused until then, and the wait stands still while the game is paused.
TEST(CarHelperPause, ControlComesBackATenthOfASecondAfterItIsGivenBack) {
    CarScene s;
    s.Settle();
    CarHelper& h = s.helper();
    s.session().DisableControl.Invoke();
    EXPECT_TRUE(h.isPause);
    s.session().EnableControl.Invoke();
    s.Run(3);  // 0.05 s
    EXPECT_TRUE(h.isPause);
    s.input().Press("<Keyboard>/space");
    s.Run(1);
    EXPECT_LT(UpSpeed(s), 1.0f) << "no jump while paused";
    s.input().Release("<Keyboard>/space");
    s.engine().time().timeScale = 0.0f;
    s.RunSeconds(1.0f);
    EXPECT_TRUE(h.isPause) << "the wait counts game time";
    s.engine().time().timeScale = 1.0f;
    // Four frames before the stop and four after make 8 / 60 = 0.13 s of game time, past the
    // tenth.
    s.Run(4);
    EXPECT_FALSE(h.isPause);
    s.input().Press("<Keyboard>/space");
    s.Run(3);
    EXPECT_GT(UpSpeed(s), 3.0f);
}

// The stored waypoint piece flies the car through the coin its sensor leaves, over the middle
// of the piece, and lets it go on its wheels, heading down the road.
TEST(Autopilot, TheWaypointPieceFliesThroughItsOwnCoin) {
    CarScene s;
    s.Settle();
    Engine& e = s.engine();
    const Template* t = e.assets().Load<Template>("MapObject/Blue/Normal/Waypoint Blue");
    ASSERT_NE(t, nullptr);
    GameObject* piece = e.Instantiate(*t, {0, 0, 100}, Quaternion(1, 0, 0, 0));
    s.RunSeconds(6.0f);  // far ahead of the car: the short wait
    Ref<GameObject> coin;
    // Other pieces may have coins too, so only one that PieceOf traces to this piece is accepted.
    for (GameObject* c : e.FindGameObjectsWithTag("Coin"))
        if (MapObject::PieceOf(*c) == piece->GetComponent<MapObject>()) coin = c;
    ASSERT_TRUE(coin) << "the piece left no coin";
    EXPECT_FLOAT_EQ(coin->transform().position().x, 0.0f) << "a centred sensor";
    const int before = s.score().coin;
    // Set 22 units before the piece and moving at 12, so the car enters the path's trigger by
    // driving.
    s.car().transform().SetPositionAndRotation({0, 0.7f, 78}, Quaternion(1, 0, 0, 0));
    s.body().SetVelocity({0, 0, 12});
    bool flown = false;
    // The status is normal before the path is entered as well, so flown is needed to tell the end
    // from the start. 360 frames are 6 s.
    for (int i = 0; i < 360 && !(flown && s.helper().status == Status::normal); ++i) {
        s.Run(1);
        flown |= s.helper().status == Status::waypoints;
    }
    ASSERT_TRUE(flown);
    EXPECT_FALSE(coin) << "the path missed the coin";
    EXPECT_GT(s.score().coin, before);
    s.RunSeconds(1.0f);
    EXPECT_GT(s.car().transform().up().y, 0.95f) << "on its wheels";
    EXPECT_GT(s.ForwardSpeed(), 10.0f) << "still going down the road";
}

TEST(Autopilot, APathWithoutACarSaysSoAfterHalfASecond) {
    auto engine = test::MakeEngine();
    engine->CreateGameObject("Path")->AddComponent<WaypointSystem>();
    test::RunFrames(*engine, 27);  // 0.45 s
    EXPECT_FALSE(engine->log().Contains("Car Not Found"));
    // 27 + 6 = 33 frames make 0.55 s, just past the half second.
    test::RunFrames(*engine, 6);
    EXPECT_TRUE(engine->log().Contains("Car Not Found"));
}

}  // namespace
}  // namespace rh
