#include <gtest/gtest.h>

#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/StandInPhysicsWorld.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// The world a run asks for by its "physics" setting, seen through what the game can observe:
// a body over a floor, given a push, and a sensor and a ray aimed at the floor.
TEST(PhysicsWorldChoice, TheSettingPicksTheWorldAndTheStandInSimulatesNothing) {
    struct Case {
        const char* setting;  // nullptr: not set
        bool simulated;
        int warnings;
    } cases[] = {
        {nullptr, true, 0},
        {"stand-in", false, 0},
        {"fast", true, 1},  // not a world: said once, and the run still has physics
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        Settings s;
        if (c.setting) s.Set("physics", c.setting);
        auto engine = test::MakeEngine(s);
        auto* world = engine->System<PhysicsWorld>();
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(engine->System<StandInPhysicsWorld>() != nullptr, !c.simulated);
        EXPECT_EQ(test::LinesWith(engine->log(), "Setting physics"), c.warnings);

        GameObject* floor = engine->CreateGameObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
        GameObject* box = engine->CreateGameObject("Box");
        box->transform().SetPosition({0, 5, 0});
        box->AddComponent<BoxCollider>();
        auto* body = box->AddComponent<Rigidbody>();
        body->SetVelocity({2, 0, 0});
        GameObject* probe = engine->CreateGameObject("Probe");
        probe->transform().SetPosition({10, 0.5f, 0});
        auto* sensor = probe->AddComponent<RangeSensor>();
        sensor->SetRange(2.0f);

        test::RunFrames(*engine, 30);
        EXPECT_EQ(test::LinesWith(engine->log(), "has no physics world"), 0);
        EXPECT_EQ(world->Raycast({0, 20, 10}, {0, -1, 0}, 40.0f), c.simulated);
        EXPECT_EQ(sensor->Nearest() == floor, c.simulated);
        const Vector3 p = box->transform().position();
        if (c.simulated) {
            EXPECT_LT(p.y, 4.0f) << "the box falls";
            EXPECT_GT(p.x, 0.5f) << "and moves with its push";
        } else {
            EXPECT_EQ(p, Vector3(0, 5, 0)) << "the box stays where the game put it";
            EXPECT_EQ(body->velocity(), Vector3(2, 0, 0)) << "and keeps the velocity it was given";
        }
        EXPECT_GT(world->stepCount(), 0);
    }
}

}  // namespace
}  // namespace rh
