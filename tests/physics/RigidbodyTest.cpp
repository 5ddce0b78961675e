/*
 * Builds small physics scenes and checks what a body does with forces, drag, gravity, pose writes,
 * sleep, child colliders, layers and repeated runs. A test usually sets a scene up, advances it by
 * steps or frames, then compares velocity, position or a ray cast with a value worked out by hand.
 * Those values rest on a step of 0.02 s, so 50 steps make one second. FrameScript lets a test act
 * from inside Update or FixedUpdate, where the order of frames and steps matters. Each scene is
 * local to its test or loop pass, so no state carries over between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/physics/CylinderCollider.h"
#include "platform/physics/SphereCollider.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

// Runs a function in the Update of chosen frames, as game code does.
class FrameScript : public Behaviour {
public:
    // Either callback may stay empty; the overrides check before calling, since an empty
    // std::function throws when called.
    std::function<void(int64_t frame)> onUpdate;
    std::function<void()> onFixedUpdate;
    void Update() override {
        if (onUpdate) onUpdate(time().frameCount);
    }
    void FixedUpdate() override {
        if (onFixedUpdate) onFixedUpdate();
    }
};

// The callbacks set on the result capture test locals by reference, so those locals must outlive
// the last frame or step that is run.
FrameScript* Script(PhysicsScene& s) {
    return s.engine().CreateGameObject("Script")->AddComponent<FrameScript>();
}

// With gravity off and nothing near it, the body's velocity changes only by what the test does to
// it.
Rigidbody* FloatingBody(PhysicsScene& s, float mass) {
    Rigidbody* rb = s.DynamicBox("Body", {0, 50, 0}, {1, 1, 1}, mass);
    rb->SetUseGravity(false);
    return rb;
}

TEST(Rigidbody, ForceAddedInOneFrameActsOverTheNextStepOnly) {
    // At 60 frames a second some frames run no step: the force must wait for one, not vanish.
    for (float frame : {0.02f, 1.0f / 60.0f}) {
        SCOPED_TRACE(frame);
        PhysicsScene s;
        Rigidbody* rb = FloatingBody(s, 1000.0f);
        // The force is added in frame 2 alone. One step of it gives 500000 / 1000 * 0.02 = 10; a
        // lost force would leave 0, and one kept for two steps would give 20.
        Script(s)->onUpdate = [&](int64_t f) {
            if (f == 2) rb->AddForce({0, 500000, 0});
        };
        test::RunFrames(s.engine(), 30, frame);
        EXPECT_NEAR(rb->velocity().y, 10.0f, 1e-3f);
        EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-6f);
    }
}

TEST(Rigidbody, JumpUnderGravityGivesAboutTenUpwards) {
    PhysicsScene s;
    Rigidbody* rb = s.DynamicBox("Body", {0, 50, 0}, {1, 1, 1}, 1000.0f);
    s.Steps(1);
    // Read after a first step, so the difference below covers exactly one step: 10 from the force
    // less 0.1962 from gravity, about 9.80.
    float before = rb->velocity().y;
    rb->AddForce({0, 500000, 0});
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().y - before, 10.0f - 9.81f * 0.02f, 1e-3f);
}

TEST(Rigidbody, ForceModes) {
    // The amounts are chosen so that every mode ends at 10 for a mass of 1000: 500000 * 0.02 /
    // 1000, 500 * 0.02, 10000 / 1000, and 10 as it is. atOnce marks the modes whose change must be
    // readable before any step has run.
    struct Case {
        ForceMode mode;
        Vector3 amount;
        bool atOnce;
    } cases[] = {
        {ForceMode::Force, {0, 500000, 0}, false},
        {ForceMode::Acceleration, {0, 500, 0}, false},
        {ForceMode::Impulse, {0, 10000, 0}, true},
        {ForceMode::VelocityChange, {0, 10, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        PhysicsScene s;
        Rigidbody* rb = FloatingBody(s, 1000.0f);
        s.Steps(1);
        rb->AddForce(c.amount, c.mode);
        EXPECT_NEAR(rb->velocity().y, c.atOnce ? 10.0f : 0.0f, 1e-3f);
        // Three steps rather than one also show that the push is not applied again; a force acting
        // in each of them would reach 30.
        s.Steps(3);
        EXPECT_NEAR(rb->velocity().y, 10.0f, 1e-3f);
    }
}

TEST(Rigidbody, DragShrinksVelocityPerStep) {
    PhysicsScene s;
    Rigidbody* rb = FloatingBody(s, 10.0f);
    rb->SetDrag(0.5f);
    rb->SetVelocity({10, 0, 0});
    s.Steps(50);
    // Each step divides the velocity by 1 + 0.5 * 0.02 = 1.01, so after 50 steps 10 has shrunk to
    // about 6.08.
    EXPECT_NEAR(rb->velocity().x, 10.0f / std::pow(1.0f + 0.5f * 0.02f, 50.0f), 0.05f);
}

TEST(Rigidbody, GravitySwitch) {
    PhysicsScene s;
    Rigidbody* rb = s.DynamicBox("Body", {0, 50, 0}, {1, 1, 1}, 5.0f);
    rb->SetUseGravity(false);
    s.Steps(25);
    EXPECT_EQ(rb->velocity().y, 0.0f);
    rb->SetUseGravity(true);
    s.Steps(25);
    // Only the 25 steps since the switch count: 0.5 s of gravity gives about -4.9. Speed saved up
    // while gravity was off would show here.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.5f, 1e-2f);
}

TEST(Rigidbody, CentreOfMassDefaultsToTheCollidersAndCanBeSet) {
    PhysicsScene s;
    GameObject* root = s.engine().CreateGameObject("Root");
    root->transform().SetPosition({0, 50, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    // The two boxes are alike, so the default centre lies midway between them: (-1 + 3) / 2 = 1.
    // The root has no collider of its own to shift it.
    for (float x : {-1.0f, 3.0f}) {
        GameObject* part = s.engine().CreateGameObject("Part", root);
        part->transform().SetLocalPosition({x, 0, 0});
        part->AddComponent<BoxCollider>();
    }
    s.Steps(1);
    EXPECT_NEAR(rb->centerOfMass().x, 1.0f, 1e-5f);

    // A push through the centre of mass turns nothing; one beside it does.
    rb->SetCenterOfMass({3, 0, 0});
    s.Steps(1);
    rb->AddForceAtPosition({0, 0, 1000}, rb->worldCenterOfMass());
    s.Steps(1);
    EXPECT_LT(glm::length(rb->angularVelocity()), 1e-5f);
    EXPECT_GT(rb->velocity().z, 0.0f);
    // The root lies 3 units from the centre of mass set above, so the same push now has a lever
    // arm and must turn the body.
    rb->AddForceAtPosition({0, 0, 1000}, root->transform().position());
    s.Steps(1);
    EXPECT_GT(glm::length(rb->angularVelocity()), 0.1f);
}

TEST(Rigidbody, GameWritesToThePoseMoveTheBodyAtOnce) {
    PhysicsScene s;
    Rigidbody* rb = s.DynamicBox("Body", {0, 50, 0}, {1, 1, 1}, 5.0f);
    // Ten steps of falling give the body a downward speed of about 2, which the teleport must not
    // reset. The next step then drops it only some 0.04 below the new height, well inside the 9.5
    // to 10 checked.
    s.Steps(10);
    // A transform write is a teleport; the body keeps falling from there.
    rb->transform().SetPosition({20, 10, 0});
    s.Steps(1);
    EXPECT_NEAR(rb->position().x, 20.0f, 1e-4f);
    EXPECT_LT(rb->position().y, 10.0f);
    EXPECT_GT(rb->position().y, 9.5f);
    // A body write shows in a ray cast in the same frame.
    rb->SetPosition({-30, 5, 0});
    RaycastHit hit;
    // No step runs between the write and this ray, so the query must see the new pose by itself.
    // The box is 1 high and centred at 5, which puts its top at 5.5.
    ASSERT_TRUE(s.world().Raycast({-30, 20, 0}, {0, -1, 0}, 100.0f, PhysicsWorld::AllLayers, hit));
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
}

TEST(Rigidbody, ASleepingBodyWakesOnEveryWrite) {
    // Each entry is one way for game code to disturb a resting body. The force is big enough to
    // lift it: 2000 / 5 * 0.02 = 8 upwards, far more than gravity takes off in a step.
    const std::function<void(Rigidbody&)> writes[] = {
        [](Rigidbody& rb) {
            rb.SetVelocity({0, 3, 0});
        },
        [](Rigidbody& rb) {
            rb.AddForce({0, 2000, 0});
        },
        [](Rigidbody& rb) {
            rb.transform().SetPosition({0, 3, 0});
        },
        [](Rigidbody& rb) { rb.MoveRotation(EulerDegrees(0, 0, 40)); },
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(i);
        PhysicsScene s;
        s.Floor();
        Rigidbody* rb = s.DynamicBox("Body", {0, 0.6f, 0}, {1, 1, 1}, 5.0f);
        s.Steps(200);
        // Fatal on purpose: if the body never fell asleep, the checks after the write would say
        // nothing about waking.
        ASSERT_TRUE(rb->IsSleeping());
        const Vector3 p = rb->position();
        const Quaternion q = rb->rotation();
        writes[i](*rb);
        s.Steps(2);
        EXPECT_FALSE(rb->IsSleeping());
        // The last write turns the body while the others move it, so either change counts. Being
        // awake is not enough; the write must also have had its effect.
        EXPECT_TRUE(glm::length(rb->position() - p) > 1e-3f ||
                    AngleDegrees(rb->rotation(), q) > 1.0f);
    }
}

TEST(Rigidbody, MoveRotationTurnsADynamicBodyAndCompounds) {
    PhysicsScene s;
    Rigidbody* rb = FloatingBody(s, 10.0f);
    rb->SetVelocity({1, 0, 0});
    // Two turns before one step add up, as air turning does at a high frame rate.
    rb->MoveRotation(rb->rotation() * EulerDegrees(0, 10, 0));
    // This reads rotation() before any step has run, so it must already include the first turn. If
    // it still gave the old pose, the result would be 10 degrees instead of 20.
    rb->MoveRotation(rb->rotation() * EulerDegrees(0, 10, 0));
    s.Steps(1);
    EXPECT_NEAR(rb->transform().eulerAngles().y, 20.0f, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f) << "velocities are kept";
}

// A turntable: a kinematic cylinder turned by its transform every physics step.
// A body that comes later, or goes, takes the colliders on its object and below it along (they
// were statics of their own until it came, and are again once it goes); nothing else changes.
TEST(Rigidbody, ABodyArrivingOrLeavingTakesTheCollidersBelowIt) {
    struct Case {
        const char* what;
        bool onParent;  // the body is on the collider's parent, else on its own object
        bool leaves;    // the body was there from the start and goes
    };
    const Case cases[] = {
        {"added on the collider's object", false, false},
        {"added on its parent", true, false},
        {"leaving the collider's object", false, true},
        {"leaving its parent", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene s;
        GameObject* holder = s.engine().CreateGameObject("Holder");
        holder->transform().SetPosition({0, 5, 0});
        GameObject* box = s.StaticBox("Box", {0, 5, 0}, {1, 1, 1});
        if (c.onParent) box->transform().SetParent(&holder->transform(), true);
        GameObject* bodyOn = c.onParent ? holder : box;
        // Neither the body's object nor below it, so it must stay a static and keep its height in
        // all four cases.
        GameObject* bystander = s.StaticBox("Bystander", {10, 5, 0}, {1, 1, 1});
        Rigidbody* rb = nullptr;
        if (c.leaves) {
            rb = bodyOn->AddComponent<Rigidbody>();
            // Without gravity the box is still at height 5 when its body is destroyed, where the
            // ray below looks for it.
            rb->SetUseGravity(false);
        }
        // The colliders go through some steps in their first role, static or part of a body,
        // before the body comes or goes.
        s.Steps(3);
        if (c.leaves) {
            s.engine().Destroy(rb);
        } else {
            bodyOn->AddComponent<Rigidbody>();
        }
        // 30 steps are 0.6 s, in which a falling box drops about 1.8, from 5 to roughly 3.2 and so
        // below the limit of 4.
        s.Steps(30);
        if (c.leaves) {
            // Still there for a ray, as a static of its own.
            RaycastHit hit;
            ASSERT_TRUE(
                s.world().Raycast({0, 10, 0}, {0, -1, 0}, 10, PhysicsWorld::AllLayers, hit));
            EXPECT_EQ(hit.gameObject, box);
        } else {
            EXPECT_LT(box->transform().position().y, 4.0f) << "the box fell with its body";
        }
        EXPECT_FLOAT_EQ(bystander->transform().position().y, 5.0f);
    }
}

TEST(Rigidbody, KinematicTurningCylinderCarriesABox) {
    PhysicsScene s;
    s.Floor();
    GameObject* table = s.engine().CreateGameObject("Table");
    table->transform().SetPosition({0, 0.5f, 0});
    auto* cyl = table->AddComponent<CylinderCollider>();
    cyl->SetRadius(4.0f);
    cyl->SetHeight(1.0f);
    table->AddComponent<Rigidbody>()->SetKinematic(true);
    Rigidbody* box = s.DynamicBox("Box", {2.5f, 1.5f, 0}, {1, 1, 1}, 20.0f);
    s.Steps(30);
    // 0.9 degrees per step make 45 degrees a second. Turning in FixedUpdate ties the motion to the
    // steps, whatever the frame rate.
    Script(s)->onFixedUpdate = [&] { table->transform().Rotate({0, 45.0f * 0.02f, 0}); };
    s.Steps(50);  // the box slips a little while the table starts; then it is carried
    // The angle of the box about the table's axis, measured from +z towards +x so that it grows in
    // the same sense as a positive yaw.
    auto around = [&] {
        Vector3 p = box->position();
        return std::atan2(p.x, p.z) * kRad2Deg;
    };
    const float angle0 = around();
    const float yaw0 = box->transform().eulerAngles().y;
    s.Steps(50);  // one second: 45 degrees
    // The remainder brings the difference into -180 to 180, so passing the wrap does no harm: from
    // 350 to 35 is -315, which becomes 45.
    EXPECT_NEAR(std::remainder(around() - angle0, 360.0f), 45.0f, 2.0f);
    EXPECT_NEAR(std::remainder(box->transform().eulerAngles().y - yaw0, 360.0f), 45.0f, 2.0f);
    Vector3 p = box->position();
    EXPECT_NEAR(std::hypot(p.x, p.z), 2.5f, 0.3f) << "stays where it lay";
    EXPECT_NEAR(p.y, 1.5f, 0.05f);
}

TEST(Rigidbody, CollidersOnChildrenJoinTheBody) {
    PhysicsScene s;
    s.Floor();
    GameObject* root = s.engine().CreateGameObject("Root");
    root->transform().SetPosition({0, 3, 0});
    root->AddComponent<Rigidbody>()->SetMass(10.0f);
    GameObject* leg = s.engine().CreateGameObject("Leg", root);
    leg->transform().SetLocalPosition({0, -1.5f, 0});
    leg->AddComponent<SphereCollider>()->SetRadius(0.5f);
    s.Steps(150);
    // It rests on the child's sphere: the root sits 2 above the floor.
    EXPECT_NEAR(root->transform().position().y, 2.0f, 0.05f);
    RaycastHit hit;
    ASSERT_TRUE(s.world().Raycast({0, 10, 0}, {0, -1, 0}, 20.0f, PhysicsWorld::AllLayers, hit));
    // The hit names the object that holds the collider, while its rigidbody is the one on the
    // parent.
    EXPECT_EQ(hit.gameObject, leg);
    EXPECT_EQ(hit.rigidbody, root->GetComponent<Rigidbody>());
}

TEST(Rigidbody, LayerMatrixLetsLayersPassThrough) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        PhysicsScene s;
        s.Floor(10.0f, 0);
        s.world().IgnoreLayerCollision(0, 9, ignore);
        // Asked with the layers swapped, since the setting must hold for the pair in either order.
        EXPECT_EQ(s.world().GetIgnoreLayerCollision(9, 0), ignore);
        Rigidbody* rb = s.DynamicBox("Ghost", {0, 2, 0}, {1, 1, 1}, 1.0f, 9);
        // Two seconds are enough to tell the cases apart: a box that passes through falls almost
        // 20, one that is stopped rests with its centre at 0.5.
        s.Steps(100);
        if (ignore)
            EXPECT_LT(rb->position().y, -5.0f);
        else
            EXPECT_NEAR(rb->position().y, 0.5f, 0.05f);
    }
}

TEST(Rigidbody, SameInputsSameStateBitForBit) {
    auto run = [] {
        PhysicsScene s;
        s.Floor();
        std::vector<Rigidbody*> boxes;
        // Small sideways offsets and rising masses make the boxes land on each other unevenly, so
        // the outcome depends on many contacts and on the order they are solved in.
        for (int i = 0; i < 12; ++i)
            boxes.push_back(s.DynamicBox(
                "Box", {0.3f * float(i % 3), 1.0f + 1.1f * float(i), 0.2f * float(i % 2)},
                {1, 1, 1}, 2.0f + float(i)));
        s.Steps(150);
        std::vector<float> state;
        for (Rigidbody* b : boxes) {
            Vector3 p = b->position(), v = b->velocity();
            Quaternion q = b->rotation();
            state.insert(state.end(), {p.x, p.y, p.z, v.x, v.y, v.z, q.w, q.x, q.y, q.z});
        }
        return state;
    };
    std::vector<float> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and not even
    // a last-bit rounding difference gets through.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace rh
