#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/RangeSensor.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/bullet/BulletPhysicsWorld.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

constexpr int kPieces = 3000;

// Depth of the deeper of the broadphase's two trees (the moving and the fixed one).
int TreeDepth(PhysicsWorld& world) {
    return dynamic_cast<BulletPhysicsWorld&>(world).broadphaseDepth();
}

// A road of static boxes added in road order, as a level builds it, with a trigger (a coin)
// over every tenth one.
class Broadphase : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kPieces; ++i) {
            boxes.push_back(
                scene.StaticBox("Road " + std::to_string(i), {0, -0.5f, Z(i)}, {10, 1, 5.9f}));
            if (i % 10) continue;
            GameObject* coin = scene.engine().CreateGameObject("Coin");
            coin->transform().SetPosition({0, 1.5f, Z(i)});
            coin->AddComponent<SphereCollider>()->SetTrigger(true);
        }
    }
    static float Z(int i) { return float(i) * 6.0f; }
    GameObject* Below(float z, float x = 0.0f) {
        RaycastHit hit;
        if (!scene.world().Raycast({x, 6, z}, {0, -1, 0}, 10, PhysicsWorld::AllLayers, hit))
            return nullptr;
        return hit.gameObject;
    }

    PhysicsScene scene;
    std::vector<GameObject*> boxes;
};

TEST_F(Broadphase, ARoadAddedInOrderGivesShallowTreesAndExactRays) {
    // log2(3300) is 12; a tree grown along the road would be thousands deep.
    const int bound = 64;
    scene.world().SyncTransforms();
    EXPECT_LE(TreeDepth(scene.world()), bound) << "after the road was added";
    scene.Steps(3);  // Bullet has had its chance to move still leaves between its trees
    EXPECT_LE(TreeDepth(scene.world()), bound) << "after stepping";
    for (int i : {0, 1, 777, 1500, kPieces - 1}) EXPECT_EQ(Below(Z(i)), boxes[size_t(i)]) << i;
    EXPECT_EQ(Below(Z(10), 30.0f), nullptr);  // beside the road
}

TEST_F(Broadphase, AStaticThatMovesIsFoundWhereItIsNow) {
    scene.Steps(3);
    GameObject* moved = boxes[1234];
    moved->transform().SetPosition({50, -0.5f, Z(1234)});
    scene.Steps(1);
    EXPECT_EQ(Below(Z(1234), 50.0f), moved);
    EXPECT_EQ(Below(Z(1234)), nullptr);
    // More statics arriving later keep the trees shallow too.
    for (int i = 0; i < 1000; ++i) scene.StaticBox("Late", {100, -0.5f, Z(i)}, {10, 1, 5.9f});
    scene.Steps(3);
    EXPECT_LE(TreeDepth(scene.world()), 64);
    EXPECT_NE(Below(Z(999), 100.0f), nullptr);
}

// What arrives in the same sync as a row of statics, or was there before them, meets them:
// a box comes to rest on them, a range sensor sees them. A few statics go into the fixed tree
// one by one, many rebuild it.
TEST(BroadphaseArrivals, BodiesAndSensorsMeetStaticsThatArriveTogether) {
    struct Case {
        const char* what;
        bool sensor;  // a range sensor, else a falling box
        bool before;  // made and stepped before the statics arrive
        int statics;
    };
    const Case cases[] = {
        {"box with the statics, few", false, false, 5},
        {"box with the statics, many", false, false, 400},
        {"box before the statics, few", false, true, 5},
        {"box before the statics, many", false, true, 400},
        {"sensor with the statics, few", true, false, 5},
        {"sensor with the statics, many", true, false, 400},
        {"sensor before the statics, few", true, true, 5},
        {"sensor before the statics, many", true, true, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene s;
        // An unrelated static and step first, so the fixed tree is not empty when they come.
        s.StaticBox("Far", {0, -0.5f, -100}, {2, 1, 2});
        s.Steps(1);
        Rigidbody* box = nullptr;
        RangeSensor* sensor = nullptr;
        auto make = [&] {
            if (c.sensor) {
                GameObject* go = s.engine().CreateGameObject("Sensor");
                go->transform().SetPosition({0, 1.0f, 0});
                sensor = go->AddComponent<RangeSensor>();
                sensor->SetRange(2.0f);
            } else {
                box = s.DynamicBox("Box", {0, 0.6f, 0}, {1, 1, 1}, 10.0f);
            }
        };
        if (c.before) {
            make();
            s.Steps(1);
        }
        GameObject* under = nullptr;
        for (int i = 0; i < c.statics; ++i) {
            GameObject* go = s.StaticBox("Static " + std::to_string(i),
                                         {0, -0.5f, float(i - c.statics / 2) * 2.0f}, {2, 1, 2});
            if (i == c.statics / 2) under = go;
        }
        if (!c.before) make();
        s.Steps(60);
        if (c.sensor) {
            EXPECT_EQ(sensor->Nearest(), under);
        } else {
            EXPECT_NEAR(box->position().y, 0.5f, 0.05f) << "the box rests on the statics";
        }
    }
}

// Colliders that leave together (a scene torn down, sensors finishing at once) go in one
// batch: queries skip them at once, and what rested on them falls at the next step.
TEST(BroadphaseRemoval, CollidersLeavingTogetherAreGoneForQueriesAndBodies) {
    PhysicsScene s;
    std::vector<GameObject*> floor;
    for (int i = 0; i < 20; ++i)
        floor.push_back(
            s.StaticBox("Floor " + std::to_string(i), {float(i) * 2 - 19, -0.5f, 0}, {2, 1, 2}));
    Rigidbody* box = s.DynamicBox("Box", {5, 0.5f, 0}, {1, 1, 1}, 10.0f);
    s.Steps(60);
    ASSERT_NEAR(box->position().y, 0.5f, 0.05f);
    RaycastHit hit;
    for (int i = 0; i < 20; i += 2) floor[i]->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_FALSE(s.world().Raycast({-19, 5, 0}, {0, -1, 0}, 10, PhysicsWorld::AllLayers, hit))
        << "a removed floor box";
    ASSERT_TRUE(s.world().Raycast({-17, 5, 0}, {0, -1, 0}, 10, PhysicsWorld::AllLayers, hit));
    EXPECT_EQ(hit.gameObject, floor[1]);
    for (int i = 1; i < 20; i += 2) floor[i]->GetComponent<BoxCollider>()->SetEnabled(false);
    s.Steps(30);
    EXPECT_LT(box->position().y, -1.0f) << "the box fell through the gap";
    floor[0]->GetComponent<BoxCollider>()->SetEnabled(true);
    s.world().SyncTransforms();
    ASSERT_TRUE(s.world().Raycast({-19, 5, 0}, {0, -1, 0}, 10, PhysicsWorld::AllLayers, hit));
    EXPECT_EQ(hit.gameObject, floor[0]) << "back once enabled again";
}

}  // namespace
}  // namespace rh
