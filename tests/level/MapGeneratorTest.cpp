#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/level/LevelTestKit.h"
#include "track/MapGenerator.h"

namespace rh {
namespace {

using test::LevelAssets;

// Builds the road of `level` in an otherwise empty scene and returns its root.
GameObject* BuildRoad(Engine& engine, int level) {
    engine.System<PlayerPrefs>()->SetInt("Level", level);
    GameObject* host = engine.CreateGameObject("Map Generator");
    host->AddComponent<MapGenerator>();
    engine.RunFrame(0.02f);
    return engine.FindWithTag("Root");
}

std::vector<Transform*> Pieces(GameObject& root) {
    std::vector<Transform*> out;
    for (int i = 1; i < root.transform().childCount(); ++i)
        out.push_back(root.transform().GetChild(i));
    return out;
}

bool Near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

TEST(MapGenerator, RoadLengthFollowsTheLevel) {
    struct Case {
        int level;
        int segments;
    } cases[] = {{0, 2}, {1, 3}, {150, 152}, {151, 152}, {1000, 152}, {-2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        LevelAssets assets;
        auto engine = assets.MakeEngine();
        MapGenerator::mapPosZ = -123.0f;  // a road of no segments must leave it alone
        GameObject* root = BuildRoad(*engine, c.level);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->name, "Root");
        EXPECT_EQ(engine->FindObjectOfType<MapGenerator>()->mapLength, c.segments);

        ASSERT_GE(root->transform().childCount(), 2);
        EXPECT_EQ(root->transform().GetChild(0)->gameObject().name, "Obstacles");
        EXPECT_EQ(root->transform().GetChild(0)->childCount(), 0);
        auto pieces = Pieces(*root);
        ASSERT_EQ(pieces.size(), size_t(1 + 4 * c.segments));

        // Placement order: the plain piece, then per segment three floor pieces (the plain
        // road is one of them) and a two-sided piece, the last one the win place; each 50
        // further along +Z.
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string& name = pieces[i]->gameObject().name;
            std::string want = i == 0 ? "Road" : (i % 4 != 0 ? "Floor" : "Side");
            if (c.segments > 0 && i == pieces.size() - 1) want = "Win Place";
            if (want == "Floor" && name == "Road") want = "Road";
            EXPECT_EQ(name, want) << "piece " << i;
            EXPECT_TRUE(Near(pieces[i]->position().z, 50.0f * float(i))) << "piece " << i;
            EXPECT_TRUE(Near(pieces[i]->position().x, 0.0f));
            const float yaw = pieces[i]->eulerAngles().y;
            EXPECT_TRUE(Near(yaw, want == "Side" ? 180.0f : 0.0f)) << name << " yaw " << yaw;
        }
        const float length = 50.0f + 200.0f * float(c.segments);
        if (c.segments > 0) {
            EXPECT_FLOAT_EQ(MapGenerator::mapPosZ, length);
            EXPECT_FLOAT_EQ(pieces.back()->position().z + 50.0f, MapGenerator::mapPosZ);
        } else {
            EXPECT_FLOAT_EQ(MapGenerator::mapPosZ, -123.0f);
        }
    }
}

// Invariant over a long road of mixed pieces: each shaft sits 3 past the cursor and takes 52.
// The road is in the physics world in the frame that builds it, before any step: the first
// step of play then has nothing to build, and a query in that frame sees the road.
TEST(MapGenerator, RoadIsInThePhysicsWorldInTheFrameThatBuildsIt) {
    LevelAssets assets;
    auto engine = assets.MakeEngine();
    engine->System<PlayerPrefs>()->SetInt("Level", 3);
    engine->CreateGameObject("Map Generator")->AddComponent<MapGenerator>();
    engine->RunFrame(0.005f);  // shorter than a fixed step
    auto* physics = engine->System<PhysicsWorld>();
    ASSERT_EQ(physics->stepCount(), 0);
    GameObject* root = engine->FindWithTag("Root");
    ASSERT_NE(root, nullptr);
    for (Transform* piece : Pieces(*root)) {
        SCOPED_TRACE(piece->gameObject().name);
        RaycastHit hit;
        EXPECT_TRUE(physics->Raycast(piece->position() + Vector3(0, 20, 0), Vector3(0, -1, 0),
                                     40.0f, PhysicsWorld::AllLayers, hit));
    }
}

TEST(MapGenerator, ShaftsShiftThreeAndTakeFiftyTwo) {
    LevelAssets assets;
    assets.Pieces({{"Floor", "", true, ""}, {"Shaft", "Rotating Shaft", true, ""}},
                  {{"Side", "", true, ""}});
    auto engine = assets.MakeEngine(7);
    GameObject* root = BuildRoad(*engine, 30);
    ASSERT_NE(root, nullptr);

    float cursor = 0.0f;
    int shafts = 0, shaftThenOther = 0;
    bool lastWasShaft = false;
    for (Transform* p : Pieces(*root)) {
        const bool shaft = p->gameObject().tag == "Rotating Shaft";
        EXPECT_TRUE(Near(p->position().z, cursor + (shaft ? 3.0f : 0.0f)))
            << p->gameObject().name << " at " << p->position().z << ", cursor " << cursor;
        if (lastWasShaft && !shaft) ++shaftThenOther;
        cursor += shaft ? 52.0f : 50.0f;
        shafts += shaft;
        lastWasShaft = shaft;
    }
    EXPECT_GT(shafts, 0);
    EXPECT_GT(shaftThenOther, 0) << "no plain piece right after a shaft was drawn";
    EXPECT_FLOAT_EQ(MapGenerator::mapPosZ, 50.0f + 32 * 200.0f + 2.0f * float(shafts));
    EXPECT_FLOAT_EQ(MapGenerator::mapPosZ, cursor);
}

// "Left" moves the road 21 to -X for what follows, "Right" 21 to +X; the piece itself stays.
// A two-sided template without a collider on its root is never used.
TEST(MapGenerator, TwoSidedPiecesLeadTheRoadSideways) {
    LevelAssets assets;
    assets.Pieces(
        {{"Floor", "", true, ""}},
        {{"Left", "Left", true, ""}, {"Right", "Right", true, ""}, {"Loose", "", false, ""}});
    auto engine = assets.MakeEngine(3);
    GameObject* root = BuildRoad(*engine, 30);
    ASSERT_NE(root, nullptr);

    float x = 0.0f;
    int lefts = 0, rights = 0;
    for (Transform* p : Pieces(*root)) {
        const std::string& name = p->gameObject().name;
        EXPECT_NE(name, "Loose");
        EXPECT_TRUE(Near(p->position().x, x))
            << name << " at x " << p->position().x << ", want " << x;
        if (name == "Left") {
            x -= 21.0f;
            ++lefts;
        } else if (name == "Right") {
            x += 21.0f;
            ++rights;
        }
    }
    EXPECT_GT(lefts, 0);
    EXPECT_GT(rights, 0);
}

}  // namespace
}  // namespace rh
