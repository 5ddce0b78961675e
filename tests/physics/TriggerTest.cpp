/*
 * Checks when trigger entries are reported, to whom and how often. Listener components write each
 * entry into a shared journal in the order of delivery, so comparing the journal checks order and
 * count together. Tests use the react and fixed hooks to create, move or destroy objects during
 * delivery or just before a step, where stale entries could slip through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/SphereCollider.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;
using Journal = std::vector<std::string>;

// Notes every trigger entry as "<this object> hears <other collider's object>".
class Listener : public Behaviour {
public:
    Journal* journal = nullptr;
    std::function<void(Collider&)> react;
    std::function<void()> fixed;
    void OnTriggerEnter(Collider& other) override {
        journal->push_back(gameObject().name + " hears " + other.gameObject().name);
        if (react) react(other);
    }
    void FixedUpdate() override {
        if (fixed) fixed();
    }
};

// The journal pointer is set here, before any step runs, because OnTriggerEnter uses it without a
// check. The journal must outlive the scene, so the tests declare it first.
Listener* Listen(GameObject* go, Journal& j) {
    auto* l = go->AddComponent<Listener>();
    l->journal = &j;
    return l;
}

GameObject* TriggerBox(PhysicsScene& s, const std::string& name, const Vector3& pos, float size) {
    GameObject* go = s.StaticBox(name, pos, Vector3(size));
    go->GetComponent<BoxCollider>()->SetTrigger(true);
    return go;
}

Rigidbody* Floating(PhysicsScene& s, const std::string& name, const Vector3& pos) {
    Rigidbody* rb = s.DynamicBox(name, pos, {1, 1, 1}, 10.0f);
    rb->SetUseGravity(false);
    return rb;
}

TEST(Trigger, EntryCountedOncePerEntryOnBothSides) {
    Journal j;
    PhysicsScene s;
    GameObject* gate = TriggerBox(s, "Gate", {0, 0, 0}, 2.0f);
    Listen(gate, j);
    Rigidbody* body = Floating(s, "Body", {-5, 0, 0});
    Listen(&body->gameObject(), j);
    body->SetVelocity({5, 0, 0});
    // At speed 5, two seconds take the body from -5 to 5. It overlaps the gate between -1.5 and
    // 1.5, so it has gone in and fully out.
    s.Steps(100);  // in, through and out the other side
    EXPECT_EQ(j, (Journal{"Gate hears Body", "Body hears Gate"}));
    body->SetVelocity({0, 0, 0});
    s.Steps(20);  // out and staying out
    EXPECT_EQ(j.size(), 2u);
    body->SetVelocity({-5, 0, 0});
    // One second at -5 brings the body back to about 0, inside the gate. That is a new entry and
    // adds one line per side.
    s.Steps(50);  // back in
    EXPECT_EQ(j.size(), 4u);
    body->SetVelocity({0, 0, 0});
    s.Steps(30);
    EXPECT_EQ(j.size(), 4u);
}

TEST(Trigger, DeliveredAfterTheStepThatFoundIt) {
    Journal j;
    PhysicsScene s;
    Listen(TriggerBox(s, "Gate", {0, 0, 0}, 2.0f), j);
    Rigidbody* body = Floating(s, "Body", {10, 0, 0});
    Listener* l = Listen(&body->gameObject(), j);
    s.Steps(2);
    // The hook is set after the first two steps so that the journal begins with the step under
    // test.
    l->fixed = [&] { j.push_back("fixed"); };
    body->transform().SetPosition({0, 0, 0});
    s.Steps(2);
    // The first fixed comes before the step that finds the overlap. Both entries follow that step
    // and arrive before the next FixedUpdate.
    EXPECT_EQ(j, (Journal{"fixed", "Gate hears Body", "Body hears Gate", "fixed"}));
}

TEST(Trigger, ACompoundBodyEntersOnce) {
    Journal j;
    PhysicsScene s;
    Listen(TriggerBox(s, "Gate", {0, 0, 0}, 6.0f), j);
    Rigidbody* body = Floating(s, "Body", {0, 0, 0});
    GameObject* extra = s.engine().CreateGameObject("Extra", &body->gameObject());
    extra->transform().SetLocalPosition({1.5f, 0, 0});
    // This second box, from 1 to 2 in x, also lies inside the gate, which reaches from -3 to 3.
    // Two colliders of one body must still make one entry.
    extra->AddComponent<BoxCollider>();
    s.Steps(3);
    EXPECT_EQ(j.size(), 1u);
}

TEST(Trigger, TriggersSpawnedDuringTheStepSeeSleepingBodies) {
    Journal j;
    PhysicsScene s;
    s.Floor();
    Rigidbody* body = s.DynamicBox("Body", {0, 0.5f, 0}, {1, 1, 1}, 10.0f);
    Listener* l = Listen(&body->gameObject(), j);
    s.Steps(200);
    ASSERT_TRUE(body->IsSleeping());
    bool spawned = false;
    l->fixed = [&] {
        // FixedUpdate runs again in the second step, and without this flag it would spawn another
        // coin.
        if (spawned) return;
        spawned = true;
        // The coin spans 0.5 to 1.5 in height and the body 0 to 1, so they overlap although the
        // sleeping body has not moved.
        Listen(TriggerBox(s, "Coin", {0, 1, 0}, 1.0f), j);
    };
    s.Steps(2);
    EXPECT_EQ(j, (Journal{"Coin hears Body", "Body hears Coin"}));
}

TEST(Trigger, BodiesSpawnedInsideAreSeen) {
    Journal j;
    PhysicsScene s;
    Listen(TriggerBox(s, "Gate", {0, 0, 0}, 4.0f), j);
    s.Steps(2);
    Floating(s, "Late", {0, 0, 0});
    // One step is enough for a body that starts inside; it need not cross the gate's edge.
    s.Steps(1);
    EXPECT_EQ(j, (Journal{"Gate hears Late"}));
}

TEST(Trigger, ADestroyedTriggerNeverCallsBack) {
    Journal j;
    PhysicsScene s;
    GameObject* gate = TriggerBox(s, "Gate", {0, 0, 0}, 2.0f);
    Listen(gate, j);
    Rigidbody* body = Floating(s, "Body", {10, 0, 0});
    Listener* l = Listen(&body->gameObject(), j);
    s.Steps(2);
    // Removed in the very step the body arrives: nobody hears of it.
    bool done = false;
    l->fixed = [&] {
        if (done) return;
        done = true;
        body->transform().SetPosition({0, 0, 0});
        // The move and the removal both happen before the same step, so the overlap must not be
        // reported to the body either.
        s.engine().Destroy(gate);
    };
    s.Steps(5);
    EXPECT_TRUE(j.empty());
}

TEST(Trigger, ACoinTakenByTheFirstCarIsNotTakenByTheSecond) {
    Journal j;
    PhysicsScene s;
    GameObject* coin = TriggerBox(s, "Coin", {0, 0, 0}, 3.0f);
    Listen(coin, j);
    for (const char* name : {"Car A", "Car B"}) {
        Rigidbody* car = Floating(s, name, {0, 20, 0});
        // The car removes the coin when it hears of it, as the car helper does.
        Listen(&car->gameObject(), j)->react = [&](Collider& other) {
            // This runs while entries are being delivered, so the coin is already marked as going
            // when the entry of the second car comes up.
            s.engine().Destroy(&other.gameObject());
        };
    }
    s.Steps(1);
    // Both cars are put on the coin before the same step, so both entries are found together.
    for (auto* rb : s.engine().FindObjectsOfType<Rigidbody>()) rb->SetPosition({0, 0, 0});
    s.Steps(3);
    // The coin hears of Car A before Car A removes it. The waiting entry for Car B is then dropped
    // on both sides.
    EXPECT_EQ(j, (Journal{"Coin hears Car A", "Car A hears Coin"}));
}

}  // namespace
}  // namespace rh
