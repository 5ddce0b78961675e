#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "online/OnlineEventManager.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "tests/level/LevelTestKit.h"
#include "track/CoinDropQueue.h"
#include "track/CoinSensor.h"
#include "track/DestroyOverTime.h"
#include "track/DisableR.h"
#include "track/MapObject.h"
#include "track/WNDRotator.h"
#include "vehicle/CarHelper.h"

namespace rh {
namespace {

using test::LevelAssets;

class CoinPlacement : public ::testing::Test {
protected:
    // Tests with a table call this again for each row. Assigning the new engine destroys the one
    // before it, along with every object that earlier pointers refer to.
    void SetUp() override {
        assets.CoinTemplates();
        engine = assets.MakeEngine();
        // The player's car, as the sensors find it; its own behaviour stays off.
        car = engine->CreateGameObject("Car");
        car->AddComponent<CarHelper>()->SetEnabled(false);
    }
    // A deck 12 x 1 x 50 with its top at Y = 0, carrying a MapObject with the given flags.
    GameObject* Piece(const Vector3& at, bool shaft = false, bool circle = false,
                      bool twoSides = false, bool onlineReady = false) {
        GameObject* p = engine->CreateGameObject("Piece");
        p->transform().SetPosition(at);
        auto* deck = p->AddComponent<BoxCollider>();
        deck->SetSize({12, 1, 50});
        deck->SetCenter({0, -0.5f, 0});
        auto* m = p->AddComponent<MapObject>();
        m->isShaft = shaft;
        m->isCircle = circle;
        m->isTwoSides = twoSides;
        m->isOnlineReady = onlineReady;
        return p;
    }
    // Sensors remove themselves, so the list is asked for anew each time and its pointers hold
    // only until the next frame.
    std::vector<CoinSensor*> Sensors() { return engine->FindObjectsOfType<CoinSensor>(); }
    std::vector<GameObject*> Coins() { return engine->FindGameObjectsWithTag("Coin"); }

    LevelAssets assets;
    std::unique_ptr<Engine> engine;
    GameObject* car = nullptr;
};

TEST_F(CoinPlacement, PiecesDropTheirSensorAboveThem) {
    struct Case {
        const char* what;
        bool shaft, circle, online;
        float y;
        bool centred;
    } cases[] = {{"shaft", true, false, false, 11.0f, true},
                 {"circle", false, true, false, 5.95f, true},
                 {"plain", false, false, false, 5.95f, false},
                 {"online ready", false, false, true, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::set<int> xs;
        // A plain piece picks one of ten sideways offsets at random. If they are equally likely,
        // 300 pieces miss a given one with a chance of 0.9 to the power of 300, which is
        // practically never. Centred pieces need only one try.
        const int pieces = c.centred ? 1 : 300;
        for (int i = 0; i < pieces; ++i) Piece({0, 0, 250}, c.shaft, c.circle, false, c.online);
        engine->RunFrame(0.02f);
        auto sensors = Sensors();
        // An online-ready piece must leave no sensor at all, so the height in its row is not used.
        if (c.online) {
            EXPECT_TRUE(sensors.empty());
            continue;
        }
        ASSERT_EQ(sensors.size(), size_t(pieces));
        for (CoinSensor* s : sensors) {
            Vector3 p = s->transform().position();
            EXPECT_FLOAT_EQ(p.y, c.y);
            EXPECT_FLOAT_EQ(p.z, 250.0f);
            // The piece only marks the spot. Were the sensor its child, it would move and vanish
            // with the piece.
            EXPECT_EQ(s->transform().parent(), nullptr) << "a free object";
            xs.insert(static_cast<int>(p.x));
        }
        if (c.centred) {
            EXPECT_EQ(xs, std::set<int>{0});
        } else {
            EXPECT_EQ(*xs.begin(), -5);
            EXPECT_EQ(*xs.rbegin(), 4);
            EXPECT_EQ(xs.size(), 10u) << "every offset from -5 to 4";
        }
    }
}

TEST_F(CoinPlacement, SensorWaitDependsOnTheDistanceAheadOfTheCar) {
    // The limit lies at 70 ahead: 69 still waits 30 seconds and 70 waits 5. A piece behind the
    // car, at -30, falls on the near side too and gets the long wait.
    struct Case {
        float ahead;
        float wait;
    } cases[] = {{40.0f, 30.0f}, {69.0f, 30.0f}, {-30.0f, 30.0f}, {70.0f, 5.0f}, {300.0f, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ahead " + std::to_string(c.ahead));
        SetUp();
        car->transform().SetPosition({0, 1, 10});
        // The car stands at Z = 10, so that is added to make the row's number a distance from the
        // car and not from the origin.
        GameObject* piece = Piece({0, 0, 10 + c.ahead}, false, true);
        engine->RunFrame(0.1f);  // the piece drops its sensor; the sensor starts next
        // The time is closed in from both sides: nothing may exist 0.2 s before the wait is over,
        // and the 0.4 s run below ends 0.2 s after it.
        test::RunFor(*engine, c.wait - 0.2f);
        EXPECT_EQ(Coins().size(), 0u);
        ASSERT_EQ(Sensors().size(), 1u);
        // Copied now, because the sensor is gone by the time the coin can be compared with it.
        const Vector3 sensorAt = Sensors()[0]->transform().position();
        test::RunFor(*engine, 0.4f);
        ASSERT_EQ(Coins().size(), 1u);
        EXPECT_TRUE(Sensors().empty()) << "the sensor removes itself";
        GameObject* coin = Coins()[0];
        // The coin lies 3 below its sensor: from 5.95 on a circle piece that makes 2.95, with X
        // and Z unchanged.
        EXPECT_LT(glm::length(coin->transform().position() - (sensorAt - Vector3(0, 3, 0))), 1e-4f);
        EXPECT_EQ(coin->transform().parent(), &piece->transform()) << "kept on the ground it found";
        EXPECT_EQ(MapObject::PieceOf(*coin), piece->GetComponent<MapObject>());
    }
}

// An obstacle near the sensor makes it jump along Z (along X on a two-sided piece) every frame
// until it is clear; only then does it wait and leave its coin.
TEST_F(CoinPlacement, SensorWandersAlongOneAxisUntilClear) {
    for (bool twoSides : {false, true}) {
        SCOPED_TRACE(twoSides ? "two-sided" : "plain");
        SetUp();
        Piece({0, 0, 200}, false, true, twoSides);
        GameObject* block = engine->CreateGameObject("Big Block");
        block->transform().SetPosition({0, 6, 200});
        // The box reaches from 4.5 to 7.5 in height and 3.5 to each side, so a sensor at 5.95
        // above the centre begins inside it.
        block->AddComponent<BoxCollider>()->SetSize({7, 3, 7});
        engine->RunFrame(0.1f);
        ASSERT_EQ(Sensors().size(), 1u);
        Transform& s = Sensors()[0]->transform();
        std::set<float> moved{twoSides ? s.position().x : s.position().z};
        for (int i = 0; i < 30; ++i) {
            engine->RunFrame(0.1f);
            // Once the sensor has removed itself, the reference `s` points to nothing, so this
            // must come before the position is read.
            if (Sensors().empty()) break;
            Vector3 p = s.position();
            EXPECT_FLOAT_EQ(p.y, 5.95f);
            // Only one axis may change: a two-sided piece keeps the sensor at Z = 200, any other
            // keeps it at X = 0.
            EXPECT_FLOAT_EQ(twoSides ? p.z : p.x, twoSides ? 200.0f : 0.0f);
            moved.insert(twoSides ? p.x : p.z);
        }
        EXPECT_GT(moved.size(), 1u) << "it left the obstacle";
        test::RunFor(*engine, 6.0f);
        ASSERT_EQ(Coins().size(), 1u);
        const Vector3 c = Coins()[0]->transform().position();
        // The condition picks X as it is or Z less 200, because the block stands at X = 0 and Z =
        // 200. Half its width is 3.5 and another 2.5 must be free, so the coin lies about 6 or
        // more from the centre.
        EXPECT_TRUE(std::abs(twoSides ? c.x : c.z - 200.0f) > 3.5f + 2.5f - 1e-3f)
            << "clear of the block";
        EXPECT_EQ(engine->log().Contains("Big Block"), twoSides)
            << "the two-sided sensor names what it met";
    }
}

// Held on an obstacle far longer than it can leave, the sensor shows every jump it can draw.
TEST_F(CoinPlacement, SensorJumpsAreTheWholeStepsFromMinusNineToTen) {
    for (bool twoSides : {false, true}) {
        SCOPED_TRACE(twoSides ? "two-sided" : "plain");
        SetUp();
        Piece({0, 0, 200}, false, true, twoSides);
        // Road under all of the wall, so no jump leaves the ground.
        GameObject* road = engine->CreateGameObject("Long Road");
        road->transform().SetPosition({0, -0.5f, 200});
        road->AddComponent<BoxCollider>()->SetSize(twoSides ? Vector3(4000, 1, 50)
                                                            : Vector3(12, 1, 4000));
        GameObject* wall = engine->CreateGameObject("Long Wall");
        wall->transform().SetPosition({0, 6, 200});
        wall->AddComponent<BoxCollider>()->SetSize(twoSides ? Vector3(4000, 3, 7)
                                                            : Vector3(7, 3, 4000));
        engine->RunFrame(0.1f);
        ASSERT_EQ(Sensors().size(), 1u);
        Transform& s = Sensors()[0]->transform();
        std::set<int> steps;
        float last = twoSides ? s.position().x : s.position().z;
        for (int i = 0; i < 600; ++i) {
            engine->RunFrame(0.02f);
            ASSERT_EQ(Sensors().size(), 1u) << "still on the wall";
            const float now = twoSides ? s.position().x : s.position().z;
            steps.insert(static_cast<int>(std::lround(now - last)));
            last = now;
        }
        std::set<int> all;
        for (int k = -9; k <= 10; ++k) all.insert(k);
        EXPECT_EQ(steps, all);
    }
}

// A sensor that stands still does not cast its ground ray again, unless the ground might have
// changed: it moved, a collider came or went, or what it stood over moved.
TEST_F(CoinPlacement, AStillSensorFindsItsGroundAnewWhenThatMayHaveChanged) {
    struct Decks {
        GameObject *under, *beside, *below;
    };
    // This reaches the engine through the fixture, not through a copy, so after each SetUp it
    // builds in the new engine.
    auto deck = [&](const char* name, const Vector3& at) {
        GameObject* d = engine->CreateGameObject(name);
        d->transform().SetPosition(at);
        d->AddComponent<BoxCollider>()->SetSize({12, 1, 50});
        return d;
    };
    struct Case {
        const char* what;
        // std::function is needed because one of the changes captures the `deck` helper, which a
        // plain function pointer could not hold.
        std::function<GameObject*(CoinSensor&, const Decks&)> change;
    } cases[] = {
        {"it moved over another deck",
         [](CoinSensor& s, const Decks& d) {
             // The deck beside has its top at the same height, so only the sideways move can tell
             // the sensor that its ground is another one.
             s.transform().SetPosition({30, 5.95f, 200});
             return d.beside;
         }},
        {"a deck came between",
         [&](CoinSensor&, const Decks&) {
             // The top of this deck is at 2.5, between the sensor at 5.95 and the old ground at 0.
             // Neither the sensor nor the old ground has moved; only the new collider gives the
             // change away.
             return deck("Raised", {0, 2, 200});
         }},
        {"its ground moved away",
         [](CoinSensor&, const Decks& d) {
             // With the first deck gone to X = 100, the ray has to pass on to the one below, whose
             // top is at -2.5.
             d.under->transform().SetPosition({100, 0, 200});
             return d.below;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const Decks decks{Piece({0, 0, 200}, false, true), deck("Beside", {30, -0.5f, 200}),
                          deck("Below", {0, -3, 200})};
        engine->RunFrame(0.1f);
        ASSERT_EQ(Sensors().size(), 1u);
        CoinSensor& sensor = *Sensors()[0];
        test::RunFor(*engine, 0.3f);  // it stands still and keeps its hit
        // Settles the starting point: without a first hit on the piece itself, the answer after
        // the change would prove nothing about finding it anew.
        ASSERT_EQ(sensor.parent.get(), decks.under);
        GameObject* expected = c.change(sensor, decks);
        test::RunFor(*engine, 0.2f);
        EXPECT_EQ(sensor.parent.get(), expected);
    }
}

TEST_F(CoinPlacement, EveryPieceEndsWithExactlyOneCoin) {
    std::vector<GameObject*> pieces;
    // The car is at the origin and the nearest piece 100 ahead, so every sensor gets the short
    // wait of 5 seconds and a run of 6 is enough. The decks are 50 long and 50 apart, so they meet
    // without a gap.
    for (int i = 0; i < 24; ++i) pieces.push_back(Piece({0, 0, 100.0f + 50.0f * float(i)}));
    test::RunFor(*engine, 6.0f);
    EXPECT_TRUE(Sensors().empty());
    auto coins = Coins();
    ASSERT_EQ(coins.size(), pieces.size());
    // As many different owners as coins means that no two coins ended up on one piece. The check
    // for null shows that none is without a piece.
    std::set<MapObject*> owners;
    for (GameObject* c : coins) owners.insert(MapObject::PieceOf(*c));
    EXPECT_EQ(owners.size(), pieces.size());
    EXPECT_EQ(owners.count(nullptr), 0u);
    // Long enough to outlast even the 30-second wait, so a sensor left over or dropped late would
    // add a coin here.
    test::RunFor(*engine, 40.0f, 0.5f);
    EXPECT_EQ(Coins().size(), pieces.size());
}

// Far sensors all finish waiting at five seconds: their coins come a few a frame, in the order
// the sensors were ready, each where its sensor stood then, on the ground as it stood then.
TEST_F(CoinPlacement, SensorsReadyTogetherLeaveTheirCoinsAFewAFrame) {
    constexpr int kPieces = 3 * CoinDropQueue::kPerFrame + 5;
    std::vector<GameObject*> pieces;
    for (int i = 0; i < kPieces; ++i) pieces.push_back(Piece({0, 0, 100.0f + 60.0f * float(i)}));
    test::RunFor(*engine, 4.0f);
    std::vector<Vector3> settled;  // where each piece's sensor stands, piece by piece
    for (GameObject* p : pieces)
        for (CoinSensor* s : Sensors())
            if (std::abs(s->transform().position().z - p->transform().position().z) < 1.0f)
                settled.push_back(s->transform().position());  // nothing near: it never moved
    ASSERT_EQ(settled.size(), pieces.size());
    int frames = 0;
    while (Coins().empty() && frames++ < 100) engine->RunFrame(0.02f);
    ASSERT_EQ(Coins().size(), size_t(CoinDropQueue::kPerFrame)) << "the first frame's share";
    // The last piece moves while its coin waits: the coin goes with it.
    const Vector3 shift(1.5f, 0.25f, 0.0f);
    pieces.back()->transform().SetPosition(pieces.back()->transform().position() + shift);
    size_t before = Coins().size();
    for (int i = 0; i < 10; ++i) {
        engine->RunFrame(0.02f);
        EXPECT_LE(Coins().size() - before, size_t(CoinDropQueue::kPerFrame));
        before = Coins().size();
    }
    ASSERT_EQ(Coins().size(), pieces.size());
    EXPECT_TRUE(Sensors().empty());
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        GameObject* coin = nullptr;
        for (GameObject* c : Coins())
            if (MapObject::PieceOf(*c) == pieces[i]->GetComponent<MapObject>()) coin = c;
        ASSERT_TRUE(coin);
        const Vector3 moved = i + 1 == pieces.size() ? shift : Vector3(0.0f);
        const Vector3 expected = settled[i] - Vector3(0, 3, 0) + moved;
        EXPECT_LT(glm::length(coin->transform().position() - expected), 1e-4f);
    }
}

// No coin over empty space. A sensor with no ground under it at all places none and goes once
// its walk has lasted long enough; one whose walk jumps off the side of its deck goes back
// onto it, so its coin lies on the deck, with the deck as its parent.
TEST_F(CoinPlacement, NoCoinIsPlacedOverNothing) {
    GameObject* gap = engine->CreateGameObject("Gap");
    gap->transform().SetPosition({0, 0, 400});
    gap->AddComponent<MapObject>()->isCircle = true;  // no deck under the sensor
    test::RunFor(*engine, 6.0f);
    EXPECT_TRUE(Coins().empty()) << "a coin over the gap";
    test::RunFor(*engine, 60.0f, 0.02f);
    EXPECT_TRUE(Coins().empty());
    EXPECT_TRUE(Sensors().empty()) << "the sensor gave up";

    SetUp();
    // Two-sided decks 20 wide under a bar felt within 5.5 of the middle: a walk's jump from
    // there lands as often off the deck (over nothing, felt by nothing) as on its free sides.
    constexpr int kPieces = 40;
    std::vector<GameObject*> decks;
    for (int i = 0; i < kPieces; ++i) {
        GameObject* p = Piece({0, 0, 100.0f + 100.0f * float(i)}, false, true, true);
        p->GetComponent<BoxCollider>()->SetSize({20, 1, 50});
        GameObject* bar = engine->CreateGameObject("Bar");
        bar->transform().SetPosition({0, 6, 100.0f + 100.0f * float(i)});
        bar->AddComponent<BoxCollider>()->SetSize({6, 1, 1});
        decks.push_back(p);
    }
    test::RunFor(*engine, 40.0f, 0.05f);
    EXPECT_TRUE(Sensors().empty());
    ASSERT_EQ(Coins().size(), size_t(kPieces));
    for (GameObject* c : Coins()) {
        const Vector3 at = c->transform().position();
        EXPECT_LE(std::fabs(at.x), 10.0f) << "off the deck at " << at.x;
        EXPECT_GE(std::fabs(at.x), 5.5f) << "under the bar at " << at.x;
        ASSERT_NE(c->transform().parent(), nullptr);
        EXPECT_EQ(&c->transform().parent()->gameObject(), decks[std::lround((at.z - 100) / 100)]);
    }
}

// Scenery far from the car is hidden with its children; 200 away still shows.
TEST_F(CoinPlacement, FarSceneryIsHidden) {
    auto renderer = [&](GameObject* go) {
        go->AddComponent<MeshFilter>()->SetMesh(Mesh::Box({1, 1, 1}));
        return go->AddComponent<MeshRenderer>();
    };
    struct Case {
        float distance;
        // Exactly 200 still shows, so the comparison has to be a strict one; 200.01 is the first
        // row beyond it.
        bool shown;
    } cases[] = {{199.0f, true}, {200.0f, true}, {200.01f, false}, {500.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        SetUp();
        GameObject* prop = engine->CreateGameObject("Prop");
        prop->transform().SetPosition({0, 0, c.distance});
        MeshRenderer* own = renderer(prop);
        MeshRenderer* a = renderer(engine->CreateGameObject("A", prop));
        // Created between A and B, because child order decides which renderers are reached.
        engine->CreateGameObject("No Renderer", prop);
        MeshRenderer* b = renderer(engine->CreateGameObject("B", prop));
        auto* d = prop->AddComponent<DisableR>();
        d->childMR.resize(3);
        engine->RunFrame(0.02f);
        engine->RunFrame(0.02f);
        // The child without a renderer is counted as well, so this is the number of children and
        // not of renderers.
        EXPECT_EQ(d->childCount, 3);
        EXPECT_EQ(own->enabled(), c.shown);
        EXPECT_EQ(a->enabled(), c.shown);
        EXPECT_TRUE(b->enabled()) << "switching stops at the child without a renderer";
    }
}

TEST_F(CoinPlacement, RotatorsTurnPerPhysicsStep) {
    struct Case {
        const char* name;
        const char* parent;
        Vector3 speed;
        // Limits for each axis once the rotator has started. A Y speed is replaced by a random one
        // from 1.8 to 2.3, whether the row gives 5 or 1, while X and Z stay as given. Under "Big
        // Fan" it becomes -7.5, and a Y of 0 stays 0.
        Vector3 lo, hi;
    } cases[] = {
        {"Windmill", "", {0, 5, 0}, {0, 1.8f, 0}, {0, 2.3f, 0}},
        {"Sign", "", {0, 0, -3}, {0, 0, -3}, {0, 0, -3}},
        {"Fan", "", {0, 1, 1}, {0, 1.8f, 1}, {0, 2.3f, 1}},
        {"Fan", "Big Fan", {0, 1, 1}, {0, -7.5f, 1}, {0, -7.5f, 1}},
        {"Fan", "Wall Fan", {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " under " + c.parent);
        SetUp();
        GameObject* parent = *c.parent ? engine->CreateGameObject(c.parent) : nullptr;
        GameObject* go = engine->CreateGameObject(c.name, parent);
        auto* rot = go->AddComponent<WNDRotator>();
        rot->rotationSpeed = c.speed;
        engine->RunFrame(0.02f);  // starts, then one physics step
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(rot->rotationSpeed[k], c.lo[k] - 1e-6f);
            EXPECT_LE(rot->rotationSpeed[k], c.hi[k] + 1e-6f);
        }
        EXPECT_TRUE(rot->isRotate);
        // The speed is taken as degrees per physics step, with no time factor, so one step's turn
        // is the speed itself read as Euler angles.
        const Quaternion one = EulerDegrees(rot->rotationSpeed);
        EXPECT_NEAR(glm::dot(go->transform().localRotation(), one), 1.0f, 1e-5f);
        engine->RunFrame(0.02f);
        // A quaternion and its negative are the same rotation, so the sign of the product is
        // dropped. The second step must multiply onto the first, not replace it.
        EXPECT_NEAR(std::abs(glm::dot(go->transform().localRotation(), one * one)), 1.0f, 1e-5f);
    }
}

// Far beyond the camera's sight drawn-only scenery rests and, once it is seen again (or
// switched off), stands exactly where turning every step would have put it; anything with a
// collider never rests.
TEST_F(CoinPlacement, RotatorsOutOfSightRestAndCatchUpToTheBit) {
    // Whether a rotator is out of sight is judged against a camera, so the scene needs one.
    engine->CreateGameObject("Camera")->AddComponent<Camera>();
    struct Case {
        const char* what;
        Vector3 at;
        bool collider;
        bool rests;
    } cases[] = {
        {"in sight", {0, 0, 300}, false, false},
        {"out of sight", {0, 0, 5000}, false, true},
        {"out of sight, seen again", {0, 0, 5000}, false, true},
        {"out of sight with a collider", {0, 0, 5000}, true, false},
    };
    std::vector<WNDRotator*> rotators;
    for (const Case& c : cases) {
        GameObject* go = engine->CreateGameObject("Windmill");
        go->transform().SetPosition(c.at);
        go->AddComponent<MeshRenderer>();
        GameObject* blade = engine->CreateGameObject("Blade", go);
        blade->AddComponent<MeshFilter>();
        // The collider sits on the blade, not on the rotator's own object, so the decision not to
        // rest has to take children into account.
        if (c.collider) blade->AddComponent<BoxCollider>();
        rotators.push_back(go->AddComponent<WNDRotator>());
    }
    // The first frame lets the rotators start and draw their random speeds. Only after that can
    // the same speed be set for all without being overwritten.
    engine->RunFrame(0.02f);
    for (WNDRotator* r : rotators) {
        r->rotationSpeed = {0, 2.1f, 0};  // the same turn for all, past the random start
        r->transform().SetLocalRotation(Quaternion(1, 0, 0, 0));
    }
    // Their first looks are spread over a rest's length.
    for (int i = 0; i < WNDRotator::kRestSteps; ++i) engine->RunFrame(0.02f);
    std::vector<uint64_t> before;
    // The version goes up by one with each turn, so the difference counts how often a transform
    // was written without watching every frame.
    for (WNDRotator* r : rotators) before.push_back(r->transform().version());
    const int steps = 300;
    for (int i = 0; i < steps; ++i) engine->RunFrame(0.02f);
    for (size_t i = 0; i < rotators.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Over 300 steps a resting rotator may be written fewer than 30 times, while the others
        // must be written exactly once per step.
        const uint64_t turns = rotators[i]->transform().version() - before[i];
        if (cases[i].rests)
            EXPECT_LT(turns, uint64_t(steps / 10));
        else
            EXPECT_EQ(turns, uint64_t(steps));
    }
    // Switched off, it stands where the one in sight stands now.
    rotators[1]->SetEnabled(false);
    // Switching off makes a resting rotator apply the turns it owes. Without that it would stay
    // where its last rest began.
    rotators[3]->SetEnabled(false);
    const Quaternion turned = rotators[0]->transform().localRotation();
    // Shows that the reference has left its starting pose; otherwise rotators that never turned
    // would agree with it too.
    EXPECT_GT(std::abs(glm::dot(turned, Quaternion(1, 0, 0, 0)) - 1.0f), 1e-3f);
    // Exact equality holds only if the missed turns are applied one after another as in sight. A
    // single large turn would round differently.
    EXPECT_EQ(rotators[1]->transform().localRotation(), turned);
    // The one with a collider turns step on step; it agrees to rounding.
    EXPECT_NEAR(std::abs(glm::dot(rotators[3]->transform().localRotation(), turned)), 1.0f, 1e-5f);

    // Brought into sight, it wakes and turns every step again, in step with the other.
    rotators[2]->transform().SetPosition({0, 0, 1000});
    // Two rest lengths leave time for a rest already under way to run out and for the next look to
    // find the object in sight.
    for (int i = 0; i < 2 * WNDRotator::kRestSteps; ++i) engine->RunFrame(0.02f);
    const uint64_t v = rotators[2]->transform().version();
    for (int i = 0; i < 10; ++i) engine->RunFrame(0.02f);
    EXPECT_EQ(rotators[2]->transform().version() - v, 10u);
    EXPECT_EQ(rotators[2]->transform().localRotation(), rotators[0]->transform().localRotation());
}

TEST_F(CoinPlacement, RotatorsWaitForTheRaceInTheMatch) {
    // The scene number is set before the rotator exists, because the rotator holds back in this
    // scene where it would start by itself in the others.
    engine->scenes().SetActive(2);
    GameObject* go = engine->CreateGameObject("Windmill");
    auto* rot = go->AddComponent<WNDRotator>();
    rot->rotationSpeed = {0, 1, 0};
    test::RunFor(*engine, 0.5f);
    EXPECT_FALSE(rot->isRotate);
    // Compared exactly with the starting rotation: not a single turn may have been applied while
    // waiting.
    EXPECT_EQ(go->transform().localRotation(), Quaternion(1, 0, 0, 0));
    rot->StartRotating();
    engine->RunFrame(0.02f);
    EXPECT_NE(go->transform().localRotation(), Quaternion(1, 0, 0, 0));
}

TEST_F(CoinPlacement, RotatorsTurnWhenTheMatchHubStartsTheRace) {
    engine->scenes().SetActive(2);
    auto* hub = engine->CreateGameObject("Hub")->AddComponent<OnlineEventManager>();
    GameObject* go = engine->CreateGameObject("Windmill");
    auto* rot = go->AddComponent<WNDRotator>();
    rot->rotationSpeed = {0, 1, 0};
    test::RunFor(*engine, 0.5f);
    EXPECT_FALSE(rot->isRotate);
    hub->setPlayer.Invoke(nullptr);  // another of the hub's events starts nothing
    hub->startGame.Invoke();
    // Checked before another frame runs, so the rotator must be listening to the event itself and
    // react within the call.
    EXPECT_TRUE(rot->isRotate);
    engine->RunFrame(0.02f);
    EXPECT_NE(go->transform().localRotation(), Quaternion(1, 0, 0, 0));
}

TEST_F(CoinPlacement, EffectsGoAfterFiveSeconds) {
    GameObject* fx = engine->CreateGameObject("Puff");
    fx->AddComponent<DestroyOverTime>();
    // Turns false once the object is destroyed, which the raw pointer could not show. The two runs
    // end at 4.9 and 5.2 seconds and so enclose the lifetime of 5.
    Ref<GameObject> ref(fx);
    test::RunFor(*engine, 4.9f);
    EXPECT_TRUE(ref);
    test::RunFor(*engine, 0.3f);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace rh
