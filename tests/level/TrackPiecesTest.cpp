// The stored track pieces themselves: flags and tags, joins flush with their neighbours, one
// coin each, and the moving parts doing what the road needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "tests/level/LevelTestKit.h"
#include "track/CoinSensor.h"
#include "track/MapGenerator.h"
#include "track/MapObject.h"
#include "track/WNDRotator.h"
#include "vehicle/CarHelper.h"

namespace rh {
namespace {

const char* kThemes[] = {"Blue", "Yellow", "Purple"};
const Quaternion kTurned = EulerDegrees(0, 180, 0);

class TrackPieces : public ::testing::Test {
protected:
    void SetUp() override { engine = test::MakeEngine(); }

    const Template& Load(const std::string& path) {
        const Template* t = engine->assets().Load<Template>(path);
        EXPECT_NE(t, nullptr) << path;
        return *t;
    }
    std::vector<std::string> Floor(const char* theme) {
        return engine->assets().List<Template>(std::string("MapObject/") + theme + "/Normal");
    }
    std::vector<std::string> Sides(const char* theme) {
        return engine->assets().List<Template>(std::string("MapObject/") + theme + "/TwoSides");
    }
    // Height of the first solid surface under (x, z), or NAN.
    float Surface(float x, float z) {
        auto* w = engine->System<PhysicsWorld>();
        w->SyncTransforms();
        RaycastHit hit;
        if (!w->Raycast({x, 30, z}, {0, -1, 0}, 60, PhysicsWorld::AllLayers, hit)) return NAN;
        return hit.point.y;
    }
    GameObject* Body(const Vector3& at, float mass = 1100) {
        GameObject* b = engine->CreateGameObject("Body");
        b->transform().SetPosition(at);
        b->AddComponent<Rigidbody>()->SetMass(mass);
        b->AddComponent<BoxCollider>()->SetSize({1.7f, 1.0f, 3.5f});
        return b;
    }

    std::unique_ptr<Engine> engine;
};

TEST_F(TrackPieces, FlagsAndTagsMatchWhatEachPieceIs) {
    for (int themeIndex = 0; themeIndex < 3; ++themeIndex) {
        const char* theme = kThemes[themeIndex];
        SCOPED_TRACE(theme);
        int shafts = 0, balances = 0, circles = 0;
        for (const std::string& path : Floor(theme)) {
            GameObject* p = engine->Instantiate(Load(path), Vector3(0.0f), Quaternion(1, 0, 0, 0));
            ASSERT_NE(p, nullptr) << path;
            auto* m = p->GetComponent<MapObject>();
            ASSERT_NE(m, nullptr) << path;
            EXPECT_FALSE(m->isOnlineReady) << path;
            EXPECT_FALSE(m->isTwoSides) << path;
            EXPECT_EQ(m->isShaft, p->tag == "Rotating Shaft") << path;
            // Centred coins: the circle's target, and the waypoint path's line.
            const bool centred = path.find("Circle") != std::string::npos ||
                                 path.find("Waypoint") != std::string::npos;
            EXPECT_EQ(m->isCircle, centred) << path;
            shafts += m->isShaft;
            circles += m->isCircle;
            balances += p->tag == "Balance";
            engine->DestroyImmediate(p);
        }
        EXPECT_EQ(shafts, 1);
        EXPECT_EQ(balances, 1);
        EXPECT_EQ(circles, 2);
        std::vector<std::string> tags;
        for (const std::string& path : Sides(theme)) {
            GameObject* p = engine->Instantiate(Load(path), Vector3(0.0f), Quaternion(1, 0, 0, 0));
            EXPECT_TRUE(p->GetComponent<MapObject>()->isTwoSides) << path;
            EXPECT_NE(p->GetComponent<Collider>(), nullptr)
                << path << " needs a collider on its root";
            tags.push_back(p->tag);
            engine->DestroyImmediate(p);
        }
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, (std::vector<std::string>{"Left", "Right"}));
        const auto paths = MapGenerator::ThemePaths(themeIndex);
        GameObject* road =
            engine->Instantiate(Load(paths[0]), Vector3(0.0f), Quaternion(1, 0, 0, 0));
        EXPECT_NE(road->GetComponent<Collider>(), nullptr);
        GameObject* win =
            engine->Instantiate(Load(paths[3]), Vector3(0.0f), Quaternion(1, 0, 0, 0));
        auto wins = 0;
        for (auto* c : win->GetComponentsInChildren<Collider>())
            wins += c->isTrigger() && c->gameObject().tag == "Win";
        EXPECT_EQ(wins, 1);
    }
}

// Each piece's deck meets its neighbours' at road level on the centre line, where they join.
TEST_F(TrackPieces, PiecesJoinFlushWithTheirNeighbours) {
    for (int themeIndex = 0; themeIndex < 3; ++themeIndex) {
        const char* theme = kThemes[themeIndex];
        std::vector<std::pair<std::string, bool>> all;
        for (auto& p : Floor(theme)) all.push_back({p, false});
        for (auto& p : Sides(theme)) all.push_back({p, true});
        all.push_back({MapGenerator::ThemePaths(themeIndex)[3], false});
        for (auto& [path, turned] : all) {
            SCOPED_TRACE(path);
            GameObject* p = engine->Instantiate(Load(path), Vector3(0.0f),
                                                turned ? kTurned : Quaternion(1, 0, 0, 0));
            const bool shaft = p->tag == "Rotating Shaft";
            if (shaft) p->transform().SetPosition({0, 0, 3});  // as the generator places it
            float outX = 0.0f;
            if (p->tag == "Left") outX = -21.0f;
            if (p->tag == "Right") outX = 21.0f;
            EXPECT_NEAR(Surface(0, -24.9f), 0.0f, 0.02f) << "way in";
            EXPECT_NEAR(Surface(-4.0f, -24.9f), 0.0f, 0.05f) << "way in";
            if (path.find("Win Place") == std::string::npos) {
                EXPECT_NEAR(Surface(outX, shaft ? 26.9f : 24.9f), 0.0f, 0.02f) << "way out";
                EXPECT_NEAR(Surface(outX + 4.0f, shaft ? 26.9f : 24.9f), 0.0f, 0.05f) << "way out";
            }
            engine->DestroyImmediate(p);
        }
    }
}

// A road of every piece of a theme, each far enough ahead for the short wait: every piece
// ends with exactly one coin, on the piece it was dropped over unless it fell into a gap.
TEST_F(TrackPieces, EveryStoredPieceGetsOneCoin) {
    GameObject* car = engine->CreateGameObject("Car");
    car->AddComponent<CarHelper>()->SetEnabled(false);
    std::vector<GameObject*> pieces;
    float z = 100.0f;
    for (const std::string& path : Floor("Blue")) {
        pieces.push_back(engine->Instantiate(Load(path), {0, 0, z}, Quaternion(1, 0, 0, 0)));
        z += 100.0f;
    }
    for (const std::string& path : Sides("Blue")) {
        pieces.push_back(engine->Instantiate(Load(path), {0, 0, z}, kTurned));
        z += 100.0f;
    }
    test::RunFor(*engine, 12.0f, 0.05f);
    EXPECT_TRUE(engine->FindObjectsOfType<CoinSensor>().empty())
        << "a sensor never found a free spot";
    auto coins = engine->FindGameObjectsWithTag("Coin");
    EXPECT_EQ(coins.size(), pieces.size());
    int onPieces = 0;
    for (GameObject* c : coins) {
        MapObject* owner = MapObject::PieceOf(*c);
        if (!owner) continue;
        ++onPieces;
        const float pieceZ = owner->transform().position().z;
        EXPECT_LT(std::fabs(c->transform().position().z - pieceZ), 30.0f)
            << owner->gameObject().name;
    }
    EXPECT_EQ(onPieces, int(pieces.size())) << "every coin has ground under it";
    EXPECT_GE(engine->FindGameObjectsWithTag("WCoin").size(), 3u) << "the waypoint piece's coins";
}

// A two-sided piece's sensor starts over the way in's line and, while it feels something,
// jumps whole units sideways. Over the piece's middle it must feel something everywhere but
// within reach of the way across (its middle is 10.5 towards the way out there), far out on
// both sides, so its walk ends where a car crossing the plaza passes.
TEST_F(TrackPieces, TwoSidedSensorIsFreeOnlyOverTheWayAcross) {
    auto* world = engine->System<PhysicsWorld>();
    float x0 = 0.0f;
    for (const char* theme : kThemes)
        for (const std::string& path : Sides(theme)) {
            SCOPED_TRACE(path);
            x0 += 1000.0f;
            GameObject* p = engine->Instantiate(Load(path), {x0, 0, 0}, kTurned);
            GameObject* probe =
                engine->Instantiate(Load("Coins/Sensor 1"), {x0, 5.95f, 0}, Quaternion(1, 0, 0, 0));
            probe->GetComponent<CoinSensor>()->SetEnabled(false);
            auto* sense = probe->GetComponent<RangeSensor>();
            ASSERT_NE(sense, nullptr);
            const float wayX = (p->tag == "Left" ? -10.5f : 10.5f);
            int free = 0;
            for (int dx = -60; dx <= 60; ++dx) {
                probe->transform().SetPosition({x0 + float(dx), 5.95f, 0});
                world->SyncTransforms();
                const bool felt = sense->Nearest() != nullptr;
                const bool onWay = std::fabs(float(dx) - wayX) <= 4.5f;
                EXPECT_EQ(felt, !onWay) << "at " << dx << " off the way in";
                free += !felt;
            }
            EXPECT_GE(free, 6) << "room enough for the walk to end in";
            engine->DestroyImmediate(probe);
            engine->DestroyImmediate(p);
        }
}

// The fan piece's sensor feels nothing where it starts (the big fan and its gantry hang
// above its reach), so the coin stays over the middle, between the two gusts.
TEST_F(TrackPieces, FanCoinStaysBetweenTheGusts) {
    auto* world = engine->System<PhysicsWorld>();
    float x0 = 0.0f;
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        x0 += 1000.0f;
        GameObject* p =
            engine->Instantiate(Load(std::string("MapObject/") + theme + "/Normal/Fans " + theme),
                                {x0, 0, 0}, Quaternion(1, 0, 0, 0));
        GameObject* probe =
            engine->Instantiate(Load("Coins/Sensor 1"), {x0, 5.95f, 0}, Quaternion(1, 0, 0, 0));
        probe->GetComponent<CoinSensor>()->SetEnabled(false);
        auto* sense = probe->GetComponent<RangeSensor>();
        ASSERT_NE(sense, nullptr);
        for (int dx = -5; dx <= 4; ++dx) {
            probe->transform().SetPosition({x0 + float(dx), 5.95f, 0});
            world->SyncTransforms();
            GameObject* felt = sense->Nearest();
            EXPECT_EQ(felt, nullptr) << "at " << dx << ": " << (felt ? felt->name : "");
        }
        engine->DestroyImmediate(probe);
        engine->DestroyImmediate(p);
    }
}

// End to end, with the sensors' own random walks: every coin stays at its piece's middle, on
// the way across, with the piece's road under it (a walk used to get past the gate's far end
// on one "Left" piece in five and leave its coin over nothing, 110 to the side).
TEST_F(TrackPieces, TwoSidedCoinsAllDropOnTheWayAcross) {
    GameObject* car = engine->CreateGameObject("Car");
    car->AddComponent<CarHelper>()->SetEnabled(false);
    auto* world = engine->System<PhysicsWorld>();
    const std::vector<std::string> sides = Sides("Blue");
    ASSERT_EQ(sides.size(), 2u);
    constexpr int kEach = 24;
    for (int i = 0; i < 2 * kEach; ++i)
        engine->Instantiate(Load(sides[i % 2]), {0, 0, 100.0f + 100.0f * i}, kTurned);
    test::RunFor(*engine, 60.0f, 0.05f);
    EXPECT_TRUE(engine->FindObjectsOfType<CoinSensor>().empty()) << "a walk never ended";
    int onWay = 0, coins = 0;
    for (GameObject* c : engine->FindGameObjectsWithTag("Coin")) {
        const Vector3 at = c->transform().position();
        const int i = int(std::lround((at.z - 100.0f) / 100.0f));
        SCOPED_TRACE("piece " + std::to_string(i) + " x " + std::to_string(at.x));
        EXPECT_NEAR(at.z, 100.0f + 100.0f * i, 1e-3f) << "a two-sided coin only moves sideways";
        const bool left = sides[i % 2].find("Left") != std::string::npos;
        onWay += std::fabs(at.x - (left ? -10.5f : 10.5f)) <= 4.5f;
        RaycastHit hit;
        EXPECT_TRUE(world->Raycast(at, Vector3(0, -1, 0), 10.0f, 1, hit) &&
                    MapObject::PieceOf(*hit.gameObject) == MapObject::PieceOf(*c))
            << "no road of its piece under the coin";
        ++coins;
    }
    EXPECT_EQ(coins, 2 * kEach);
    EXPECT_EQ(onWay, coins) << "on the way across";
}

TEST_F(TrackPieces, BalanceTiltsOnItsHingeAndStaysInPlace) {
    GameObject* board = engine->Instantiate(Load("MapObject/Blue/Normal/Balance Blue"), {0, 0, 50},
                                            Quaternion(1, 0, 0, 0));
    ASSERT_EQ(board->tag, "Balance");
    Body({2.5f, 1.0f, 50});
    test::RunFor(*engine, 2.0f, 0.02f);
    const float rightEdge = board->transform().TransformPoint({4.5f, 0, 0}).y;
    EXPECT_LT(rightEdge, -4.5f * std::sin(2.0f * kDeg2Rad)) << "the loaded side goes down";
    EXPECT_GT(rightEdge, -4.5f * std::sin(5.0f * kDeg2Rad)) << "within the hinge's limits";
    // Where it meets the next deck, a car off the middle finds a step its wheels climb.
    EXPECT_GT(board->transform().TransformPoint({2.5f, 0, 25}).y, -0.2f);
    EXPECT_LT(glm::length(board->transform().position() - Vector3(0, 0, 50)), 0.05f);
    EXPECT_NEAR(board->transform().TransformPoint({0, 0, 24}).y, 0.0f, 0.05f)
        << "the centre line stays at road level";
}

TEST_F(TrackPieces, ShaftCarriesWhatLiesOnIt) {
    GameObject* piece = engine->Instantiate(Load("MapObject/Blue/Normal/Rotating Shaft Blue"),
                                            {0, 0, 0}, Quaternion(1, 0, 0, 0));
    ASSERT_EQ(piece->tag, "Rotating Shaft");
    const float top = Surface(4, 0);
    EXPECT_NEAR(top, 4.5f, 0.05f);
    GameObject* box = Body({4, top + 0.6f, 0});
    test::RunFor(*engine, 2.0f, 0.02f);
    EXPECT_GT(glm::length(box->transform().position() - Vector3(4, top + 0.6f, 0)), 1.0f)
        << "the turning top takes it along";
}

// A road of every stored piece of a theme and the win place: each piece's coin hangs where a
// car on the surface under it drives through it (its volume reaches from above the lowest
// car's wheels to below its roof), also after the moving parts have turned a while, and the
// win place's coin comes before its finish line.
TEST_F(TrackPieces, EveryCoinHangsWithinACarsReach) {
    GameObject* car = engine->CreateGameObject("Car");
    car->AddComponent<CarHelper>()->SetEnabled(false);
    std::vector<std::string> paths = Floor("Blue");
    paths.push_back(MapGenerator::ThemePaths(0)[3]);
    float z = 100.0f;
    for (const std::string& path : paths) {
        engine->Instantiate(Load(path), {0, 0, z}, Quaternion(1, 0, 0, 0));
        z += 100.0f;
    }
    auto* world = engine->System<PhysicsWorld>();
    auto checkReach = [&](const char* when) {
        SCOPED_TRACE(when);
        auto coins = engine->FindGameObjectsWithTag("Coin");
        ASSERT_EQ(coins.size(), paths.size());
        for (GameObject* c : coins) {
            MapObject* piece = MapObject::PieceOf(*c);
            ASSERT_NE(piece, nullptr);
            SCOPED_TRACE(piece->gameObject().name);
            const Vector3 volume = c->transform().position() - Vector3(0, 1.2f, 0);
            world->SyncTransforms();
            RaycastHit hit;
            ASSERT_TRUE(world->Raycast(volume + Vector3(0, 1.7f, 0), {0, -1, 0}, 30,
                                       PhysicsWorld::AllLayers, hit))
                << "nothing under the coin";
            const float above = volume.y - hit.point.y;
            EXPECT_GT(above, -1.0f);
            EXPECT_LT(above, 2.9f);
            if (piece->gameObject().name == "Win Place") {
                Transform* finish = piece->transform().Find("Win");
                ASSERT_NE(finish, nullptr);
                auto* line = finish->gameObject().GetComponent<BoxCollider>();
                const float lineZ =
                    finish->TransformPoint(line->center()).z - line->size().z / 2.0f;
                EXPECT_LT(volume.z + 1.6f, lineZ) << "taken before the finish";
            }
        }
    };
    test::RunFor(*engine, 6.0f, 0.05f);
    checkReach("as placed");
    test::RunFor(*engine, 9.0f, 0.05f);
    checkReach("after the moving parts turned");
}

TEST_F(TrackPieces, FanPieceBlowsAndTurns) {
    GameObject* p = engine->Instantiate(Load("MapObject/Blue/Normal/Fans Blue"), {0, 0, 0},
                                        Quaternion(1, 0, 0, 0));
    engine->RunFrame(0.02f);
    int winds = 0, fans = 0, bigFans = 0;
    for (auto* c : p->GetComponentsInChildren<Collider>())
        winds += c->isTrigger() && c->gameObject().tag == "Fan";
    for (auto* r : p->GetComponentsInChildren<WNDRotator>()) {
        if (r->gameObject().name != "Fan") continue;
        ++fans;
        Transform* up = r->transform().parent();
        if (up && up->gameObject().name == "Big Fan") {
            ++bigFans;
            EXPECT_FLOAT_EQ(r->rotationSpeed.y, -7.5f);
        }
    }
    EXPECT_GE(winds, 1);
    EXPECT_GE(fans, 2);
    EXPECT_EQ(bigFans, 1);
}

// A car kept straight down the middle of a fan piece passes outside both gusts, and each gust
// still blows over the lane beside its fan: rays across the road at the gusts' Z.
TEST_F(TrackPieces, FanGustsBlowOverTheOuterLanesAndLeaveTheMiddleCalm) {
    auto* world = engine->System<PhysicsWorld>();
    float x0 = 0.0f;
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        x0 += 100.0f;
        engine->Instantiate(Load(std::string("MapObject/") + theme + "/Normal/Fans " + theme),
                            {x0, 0, 0}, Quaternion(1, 0, 0, 0));
        world->SyncTransforms();
        // The right fan stands beside Z = -10, the left one beside Z = +10.
        for (auto [z, dir] :
             {std::pair{-10.0f, 1.0f}, {-10.0f, -1.0f}, {10.0f, 1.0f}, {10.0f, -1.0f}}) {
            SCOPED_TRACE("z " + std::to_string(z) + " towards " + std::to_string(dir));
            RaycastHit hit;
            const bool windy = (z < 0.0f) == (dir > 0.0f);
            const bool met = world->Raycast({x0, 1.0f, z}, {dir, 0, 0}, 5.9f,
                                            PhysicsWorld::AllLayers, hit, true) &&
                             hit.gameObject->CompareTag("Fan");
            EXPECT_EQ(met, windy);
            if (met) {
                // Calm for a car (half 0.85 wide) kept within a lane's slack of the middle.
                EXPECT_GT(std::fabs(hit.point.x - x0), 2.5f) << "the middle is calm";
            }
        }
    }
}

// The wide jump landing narrows back to the road along rails angled to the way, so a car that
// lands off the middle glances in; the middle runs clear to the next piece.
TEST_F(TrackPieces, JumpLandingNarrowsAlongAngledRails) {
    auto* world = engine->System<PhysicsWorld>();
    float x0 = 0.0f;
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        x0 += 100.0f;
        engine->Instantiate(Load(std::string("MapObject/") + theme + "/Normal/Jump " + theme),
                            {x0, 0, 0}, Quaternion(1, 0, 0, 0));
        world->SyncTransforms();
        RaycastHit hit;
        EXPECT_FALSE(
            world->Raycast({x0, 0.4f, -2.0f}, {0, 0, 1}, 27.0f, PhysicsWorld::AllLayers, hit))
            << "something across the middle at z " << hit.point.z;
        for (float off : {-7.5f, 7.5f}) {
            SCOPED_TRACE(off);
            ASSERT_TRUE(world->Raycast({x0 + off, 0.4f, -2.0f}, {0, 0, 1}, 27.0f,
                                       PhysicsWorld::AllLayers, hit));
            EXPECT_LT(std::fabs(hit.normal.z), 0.5f)
                << "a rail across the way at z " << hit.point.z;
            EXPECT_LT(hit.normal.x * off, 0.0f) << "turns the car towards the middle";
        }
    }
}

}  // namespace
}  // namespace rh
