#include <gtest/gtest.h>

#include "platform/physics/HingeJoint.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

// A balance board: 10 long across X, hinged at its middle about Z.
HingeJoint* Seesaw(PhysicsScene& s) {
    Rigidbody* board = s.DynamicBox("Board", {0, 2, 0}, {10, 0.5f, 3}, 200.0f);
    auto* hinge = board->gameObject().AddComponent<HingeJoint>();
    hinge->SetAxis({0, 0, 1});
    return hinge;
}

TEST(HingeJoint, ASeesawTiltsTowardsTheWeightWithinItsLimits) {
    PhysicsScene s;
    HingeJoint* hinge = Seesaw(s);
    hinge->SetUseLimits(true);
    hinge->SetLimits({-5.0f, 20.0f});  // uneven, so a mirrored limit would show
    s.Steps(5);
    EXPECT_NEAR(hinge->angle(), 0.0f, 0.1f);
    s.DynamicBox("Weight", {4, 3, 0}, {1, 1, 1}, 300.0f);
    s.Steps(150);
    // The +X end goes down: a turn about +Z that takes +X towards -Y is negative.
    EXPECT_NEAR(hinge->angle(), -5.0f, 1.0f);
    Transform& board = hinge->transform();
    EXPECT_LT(board.TransformPoint({5, 0, 0}).y, board.TransformPoint({-5, 0, 0}).y);
    EXPECT_NEAR(glm::length(board.position() - Vector3(0, 2, 0)), 0.0f, 0.02f) << "pinned";
}

TEST(HingeJoint, TheSpringBringsTheBoardBackLevel) {
    PhysicsScene s;
    HingeJoint* hinge = Seesaw(s);
    hinge->SetUseSpring(true);
    hinge->SetSpring({20000.0f, 5000.0f, 0.0f});
    s.Steps(2);
    hinge->gameObject().GetComponent<Rigidbody>()->SetAngularVelocity({0, 0, 1.5f});
    s.Steps(5);
    EXPECT_GT(hinge->angle(), 2.0f);
    s.Steps(200);
    EXPECT_NEAR(hinge->angle(), 0.0f, 0.5f);
    EXPECT_NEAR(hinge->velocity(), 0.0f, 0.5f);
}

// A board resting on its spring costs nothing per step: it sleeps like any body at rest, and
// what lands on it wakes it.
TEST(HingeJoint, ABoardAtRestOnItsSpringSleepsAndAWeightWakesIt) {
    PhysicsScene s;
    HingeJoint* hinge = Seesaw(s);
    hinge->SetUseSpring(true);
    hinge->SetSpring({20000.0f, 5000.0f, 0.0f});
    auto* board = hinge->gameObject().GetComponent<Rigidbody>();
    s.Steps(200);  // Bullet lets a body rest 2 s before it sleeps
    EXPECT_TRUE(board->IsSleeping());
    s.DynamicBox("Weight", {4, 3, 0}, {1, 1, 1}, 300.0f);
    s.Steps(60);
    EXPECT_FALSE(board->IsSleeping());
    EXPECT_LT(hinge->angle(), -1.0f) << "the weighted +X end goes down";
}

}  // namespace
}  // namespace rh
