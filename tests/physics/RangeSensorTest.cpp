/*
 * Checks which object a range sensor reports as nearest while filters, positions and the set of
 * living objects change. The fixture puts the sensor at the origin with boxes at known surface
 * distances and runs one step before each test body. The tests then change one thing at a time and
 * ask again, often without a step in between, to show which changes count at once.
 */
#include <gtest/gtest.h>

#include "platform/physics/RangeSensor.h"
#include "platform/physics/SphereCollider.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

class Sensors : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* go = scene.engine().CreateGameObject("Sensor");
        sensor = go->AddComponent<RangeSensor>();
        sensor->SetRange(3.0f);
        // Its own collider is never what it detects.
        GameObject* own = scene.engine().CreateGameObject("Own", go);
        // This sphere surrounds the sensor, so it would win every nearest query if it were not
        // left out.
        own->AddComponent<SphereCollider>()->SetRadius(0.5f);
        farther = scene.StaticBox("Farther", {0, 0, 3}, {1, 1, 1}, 1);  // surface 2.5 away
        nearer = scene.StaticBox("Nearer", {2, 0, 0}, {1, 1, 1}, 2);    // surface 1.5 away
        nearer->tag = "Prop";
        // Its near face is 4.5 away, beyond the range of 3.
        scene.StaticBox("Outside", {0, 0, -5}, {1, 1, 1});
        scene.Steps(1);
    }
    PhysicsScene scene;
    RangeSensor* sensor = nullptr;
    GameObject* farther = nullptr;
    GameObject* nearer = nullptr;
};

TEST_F(Sensors, NearestOfWhatOverlapsThroughTheFilters) {
    EXPECT_EQ(sensor->Nearest(), nearer);
    EXPECT_EQ(sensor->Detected().size(), 2u);
    // Bit 1 stands for layer 1, so Farther passes and the closer box on layer 2 drops out.
    sensor->SetLayerMask(1 << 1);
    EXPECT_EQ(sensor->Nearest(), farther);
    sensor->SetLayerMask(PhysicsWorld::AllLayers);
    // One matching tag is enough: Nearer carries Prop, and nothing here carries Coin.
    sensor->SetTags({"Prop", "Coin"});
    EXPECT_EQ(sensor->Nearest(), nearer);
    sensor->SetTags({"Coin"});
    EXPECT_EQ(sensor->Nearest(), nullptr);
}

TEST_F(Sensors, FollowsTheSensorWithoutWaitingForAStep) {
    // The coin sensor hops and asks again in the next frame, which may run no physics step.
    sensor->transform().SetPosition({0, 20, 0});
    EXPECT_EQ(sensor->Nearest(), nullptr);
    sensor->transform().SetPosition({0, 0, 1});
    // From z = 1 the face of Farther is 1.5 away, while the closest edge of Nearer is about 1.58
    // away, so the order has swapped.
    EXPECT_EQ(sensor->Nearest(), farther);
    scene.Steps(3);
    EXPECT_EQ(sensor->Nearest(), farther);
    // Things that arrive are seen after the step that moved them.
    Rigidbody* ball = scene.DynamicBox("Ball", {0, 30, 1}, {0.5f, 0.5f, 0.5f}, 1.0f);
    ball->SetUseGravity(false);
    scene.Steps(1);
    EXPECT_EQ(sensor->Nearest(), farther);
    // The ball's lower face is now at y = 0.25, just 0.25 from the sensor and closer than either
    // box.
    ball->SetPosition({0, 0.5f, 1});
    scene.Steps(1);
    EXPECT_EQ(sensor->Nearest(), &ball->gameObject());
}

TEST_F(Sensors, TriggersOnlyWhenAskedFor) {
    GameObject* coin = scene.engine().CreateGameObject("Coin");
    // The coin's centre is 1 away, so its surface is closer than the 1.5 of Nearer. It still must
    // not count until triggers are asked for.
    coin->transform().SetPosition({-1, 0, 0});
    auto* c = coin->AddComponent<SphereCollider>();
    c->SetTrigger(true);
    scene.Steps(1);
    EXPECT_EQ(sensor->Nearest(), nearer);
    sensor->SetDetectTriggers(true);
    EXPECT_EQ(sensor->Nearest(), coin);
}

TEST_F(Sensors, GoneObjectsAreNoLongerDetected) {
    EXPECT_EQ(sensor->Nearest(), nearer);
    scene.engine().Destroy(nearer);
    EXPECT_EQ(sensor->Nearest(), farther) << "going at the end of the frame is gone already";
    scene.engine().RunFrame(0.005f);  // removed in a frame that runs no physics step
    EXPECT_EQ(sensor->Nearest(), farther);
    scene.engine().Destroy(farther);
    scene.Steps(1);
    EXPECT_EQ(sensor->Nearest(), nullptr);
}

}  // namespace
}  // namespace rh
