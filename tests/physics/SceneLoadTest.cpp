/*
 * Loads a scene from a temporary asset folder twice and checks that a falling body kept across the
 * second load keeps its speed and lands on the newly loaded floor. The ball is created by code, so
 * it is not part of the scene file.
 */
#include <gtest/gtest.h>

#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

// Each scene gets a fresh physics world; bodies kept across the load go on moving in it.
TEST(PhysicsSceneLoad, KeptBodiesGoOnInTheNextScene) {
    test::TempDir dir;
    dir.Write("scenes/0.json", R"({"objects": [ {"name": "Floor",
        "position": [0, -0.5, 0],
        "components": [{"type": "BoxCollider", "fields": {"size": [100, 1, 100]}}]} ]})");
    Settings settings;
    settings.Set("assets", dir.str());
    auto engine = test::MakeEngine(settings);
    ASSERT_TRUE(engine->LoadSceneNow(0));
    GameObject* ball = engine->CreateGameObject("Ball");
    ball->transform().SetPosition({0, 10, 0});
    ball->AddComponent<BoxCollider>();
    auto* rb = ball->AddComponent<Rigidbody>();
    // This must come before the second load, since rb and ball are still used after it.
    engine->DontDestroyOnLoad(ball);
    test::RunFrames(*engine, 20, 0.02f);
    const float falling = rb->velocity().y;
    ASSERT_LT(falling, -3.0f);
    ASSERT_TRUE(engine->LoadSceneNow(0));
    EXPECT_NEAR(rb->velocity().y, falling, 1e-4f);
    test::RunFrames(*engine, 150, 0.02f);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "lands on the new scene's floor";
    // The two objects are the kept ball and the new floor. A third would mean that the first floor
    // outlived its scene.
    EXPECT_EQ(engine->FindGameObjectsWithTag("Untagged").size(), 2u);
}

}  // namespace
}  // namespace rh
