/*
 * Checks the physics world's rays and sphere overlaps against scenes whose distances can be worked
 * out by hand. The Raycasts fixture puts a trigger and two boxes in one line for the filtering
 * tests, and the later tests build their own scenes for shapes, long roads, moved colliders and
 * ignored bodies. Changes to objects reach the queries through a step or SyncTransforms, so one of
 * these comes between a change and the ray that should see it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshFilter.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

// Along +Z from the origin lie a trigger sphere at 2, the near box at 5 on layer 1 and the far box
// at 10 on layer 2. The order lets a wrong filter show as a wrong first hit.
class Raycasts : public ::testing::Test {
protected:
    void SetUp() override {
        nearBox = scene.StaticBox("Near", {0, 0, 5}, {1, 1, 1}, 1);
        farBox = scene.StaticBox("Far", {0, 0, 10}, {1, 1, 1}, 2);
        GameObject* t = scene.engine().CreateGameObject("Trigger");
        t->transform().SetPosition({0, 0, 2});
        trigger = t->AddComponent<SphereCollider>();
        trigger->SetTrigger(true);
        scene.Steps(1);
    }
    // The mask has one bit per layer, so 1 << 2 selects layer 2. The result goes to the shared
    // hit, which the next cast may overwrite.
    bool Cast(int mask, bool triggers = false, float length = 100.0f) {
        return scene.world().Raycast({0, 0, 0}, {0, 0, 1}, length, mask, hit, triggers);
    }

    PhysicsScene scene;
    GameObject* nearBox = nullptr;
    GameObject* farBox = nullptr;
    SphereCollider* trigger = nullptr;
    RaycastHit hit;
};

TEST_F(Raycasts, NearestHitOnTheMaskedLayers) {
    ASSERT_TRUE(Cast(PhysicsWorld::AllLayers));
    EXPECT_EQ(hit.gameObject, nearBox);
    EXPECT_EQ(hit.collider, nearBox->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody, nullptr);
    // The box is 1 deep and centred at 5, so its front face is at 5 - 0.5 = 4.5. The far box gives
    // 10 - 0.5 = 9.5 in the same way.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(glm::length(hit.point - Vector3(0, 0, 4.5f)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(hit.normal, Vector3(0, 0, -1)), 1.0f, 1e-5f);

    ASSERT_TRUE(Cast(1 << 2));
    EXPECT_EQ(hit.gameObject, farBox);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);

    EXPECT_FALSE(Cast(1 << 3));
    // A length of 4 ends before the near face at 4.5.
    EXPECT_FALSE(Cast(PhysicsWorld::AllLayers, false, 4.0f)) << "too short";
}

// The world looks only at objects that changed; a layer change is one, with no pose change.
TEST_F(Raycasts, ALayerChangeCountsAtTheNextSync) {
    // Twenty steps with nothing moving, so that the layer is the only thing that differs at the
    // next sync.
    scene.Steps(20);
    nearBox->SetLayer(3);
    scene.world().SyncTransforms();
    ASSERT_TRUE(Cast(1 << 3));
    EXPECT_EQ(hit.gameObject, nearBox);
    ASSERT_TRUE(Cast(1 << 1 | 1 << 2));
    EXPECT_EQ(hit.gameObject, farBox) << "the near box left layer 1";
    // The same change again, this time picked up by a step instead of a direct sync.
    farBox->SetLayer(1);
    scene.Steps(1);
    ASSERT_TRUE(Cast(1 << 1));
    EXPECT_EQ(hit.gameObject, farBox);
}

TEST_F(Raycasts, TriggersOnlyWhenAskedFor) {
    ASSERT_TRUE(Cast(PhysicsWorld::AllLayers, false));
    EXPECT_EQ(hit.gameObject, nearBox);
    ASSERT_TRUE(Cast(PhysicsWorld::AllLayers, true));
    EXPECT_EQ(hit.collider, trigger);
    // The sphere's centre is at 2 and its radius is 0.5, so the ray enters it at 1.5.
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

TEST_F(Raycasts, OverlapSphereFiltersLikeRays) {
    // This sphere spans z 2 to 6. It reaches the near box and also the trigger, which is left out
    // unless asked for; the far box begins at 9.5.
    auto found = scene.world().OverlapSphere({0, 0, 4}, 2.0f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(&found[0]->gameObject(), nearBox);
    EXPECT_TRUE(scene.world().OverlapSphere({0, 0, 4}, 2.0f, 1 << 2).empty());
    // Around z 2 there is only the trigger, so the count is 0 without triggers and 1 with them.
    EXPECT_EQ(scene.world().OverlapSphere({0, 0, 2}, 0.5f).size(), 0u);
    EXPECT_EQ(scene.world().OverlapSphere({0, 0, 2}, 0.5f, -1, true).size(), 1u);
}

// A zero direction, a negative length and NaN in the length or direction must each return false,
// like an ordinary miss.
TEST_F(Raycasts, BadRaysMissWithoutFuss) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(scene.world().Raycast({0, 0, 0}, {0, 0, 0}, 100.0f, -1, hit));
    EXPECT_FALSE(scene.world().Raycast({0, 0, 0}, {0, 0, 1}, -1.0f, -1, hit));
    EXPECT_FALSE(scene.world().Raycast({0, 0, 0}, {0, 0, 1}, nan, -1, hit));
    EXPECT_FALSE(scene.world().Raycast({0, 0, 0}, {nan, 0, 1}, 10.0f, -1, hit));
}

TEST(Raycast, ShapesPosesAndScales) {
    PhysicsScene s;
    // A box turned 45 degrees: the ray meets its edge, half a diagonal before the centre.
    GameObject* turned = s.StaticBox("Turned", {0, 0, 10}, {2, 2, 2});
    turned->transform().SetRotation(EulerDegrees(0, 45, 0));
    // A scaled box off to the side, a sphere, and a ramp of two triangles.
    GameObject* scaled = s.StaticBox("Scaled", {10, 0, 10}, {1, 1, 1});
    scaled->transform().SetLocalScale({4, 4, 4});
    GameObject* ball = s.engine().CreateGameObject("Ball");
    ball->transform().SetPosition({20, 0, 10});
    ball->AddComponent<SphereCollider>()->SetRadius(1.5f);
    GameObject* ramp = s.engine().CreateGameObject("Ramp");
    ramp->transform().SetPosition({30, 0, 10});
    // The ramp is the plane y = z around its centre, so a ray at height 0 meets it at z 10. That
    // point lies on the diagonal shared by the two triangles, where a ray could slip between them.
    ramp->AddComponent<MeshCollider>()->SetMesh({{-2, -2, -2}, {2, -2, -2}, {2, 2, 2}, {-2, 2, 2}},
                                                {0, 1, 2, 0, 2, 3});
    // Triangles given whole, or taken from the object's MeshFilter.
    GameObject* block = s.engine().CreateGameObject("Block");
    block->transform().SetPosition({40, 0, 10});
    block->AddComponent<MeshCollider>()->SetTriangles(
        TriangleList{MeshBuilder::Build(Mesh::Box({2, 2, 2})).positions});
    GameObject* drawn = s.engine().CreateGameObject("Drawn");
    drawn->transform().SetPosition({50, 0, 10});
    drawn->AddComponent<MeshFilter>()->SetMesh(Mesh::Box({4, 4, 4}));
    drawn->AddComponent<MeshCollider>();
    s.Steps(1);
    // Targets stand 10 apart in x, so each ray meets one of them. The distance is 10 less the half
    // depth: 2 for the scaled box (4 / 2), 1.5 for the ball, 1 for the block, 2 for the drawn box,
    // and about 1.41 for the turned one, half the diagonal of a 2 by 2 square.
    struct Case {
        float x;
        GameObject* target;
        float distance;
    } cases[] = {
        {0, turned, 10.0f - std::sqrt(2.0f)},
        {10, scaled, 8.0f},
        {20, ball, 8.5f},
        {30, ramp, 10.0f},
        {40, block, 9.0f},
        {50, drawn, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target->name);
        RaycastHit hit;
        ASSERT_TRUE(s.world().Raycast({c.x, 0, 0}, {0, 0, 1}, 50.0f, -1, hit));
        EXPECT_EQ(hit.gameObject, c.target);
        EXPECT_NEAR(hit.distance, c.distance, 0.02f);
    }
}

TEST(Raycast, LongRoadsAreHitEverywhere) {
    // One long thin road box: every ray down its length must hit the top face exactly.
    PhysicsScene s;
    s.StaticBox("Road", {0, -0.5f, 15000}, {20, 1, 30000});
    s.Steps(1);
    // The road covers z 0 to 30000 with its top at y 0, so each ray from 0.8 must travel 0.8. The
    // uneven step and the x of 3.1 keep the rays off round positions.
    for (float z = 0.0f; z < 30000.0f; z += 97.3f) {
        RaycastHit hit;
        ASSERT_TRUE(s.world().Raycast({3.1f, 0.8f, z}, {0, -1, 0}, 1.0f, -1, hit)) << "at z " << z;
        ASSERT_NEAR(hit.distance, 0.8f, 1e-3f) << "at z " << z;
    }
}

TEST(Raycast, StaticCollidersFollowTheirTransform) {
    PhysicsScene s;
    GameObject* door = s.StaticBox("Door", {0, 0, 5}, {2, 2, 1});
    s.Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {0, 0, 1}, 20.0f, -1, hit));
    door->transform().SetPosition({0, 0, 8});
    s.world().SyncTransforms();  // without waiting for the step
    ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {0, 0, 1}, 20.0f, -1, hit));
    // The door is 1 thick, so at z 8 its front face is at 7.5.
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    door->transform().SetParent(nullptr);
    GameObject* hinge = s.engine().CreateGameObject("Frame");
    // The frame is still at the origin when the door joins it, so the door stays at z 8. Moving
    // the frame to 3 then puts the door at 11 and its face at 10.5.
    door->transform().SetParent(&hinge->transform());
    hinge->transform().SetPosition({0, 0, 3});  // moving a parent moves the collider too
    s.Steps(1);
    ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {0, 0, 1}, 20.0f, -1, hit));
    EXPECT_NEAR(hit.distance, 10.5f, 1e-3f);
}

TEST(Raycast, IgnoringABodySeesPastIt) {
    PhysicsScene s;
    s.Floor();
    Rigidbody* car = s.DynamicBox("Car", {0, 2, 0}, {2, 1, 4}, 100.0f);
    // Without gravity the car stays at height 2 between the ray's start and the floor.
    car->SetUseGravity(false);
    s.Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(s.world().Raycast({0, 4, 0}, {0, -1, 0}, 10.0f, -1, hit));
    EXPECT_EQ(hit.rigidbody, car);
    // The last argument names the body to ignore. The ray then passes through the car and reaches
    // the floor's top at y 0, 4 below its start.
    ASSERT_TRUE(s.world().Raycast({0, 4, 0}, {0, -1, 0}, 10.0f, -1, hit, false, car));
    EXPECT_EQ(hit.gameObject->name, "Floor");
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
}

}  // namespace
}  // namespace rh
