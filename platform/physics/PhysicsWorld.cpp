/*
 * Registers components, queues their changes and runs the fixed step, leaving the Bullet objects
 * themselves to Impl. Most changes just set a dirty mark or fill a list; Impl::Sync later builds
 * or moves the matching Bullet objects, from BeforeFixedStep or when a caller asks through
 * SyncTransforms. FixedStep then applies forces, steps Bullet and copies poses back, and
 * AfterFixedStep hands out the trigger entries collected. Colliders, bodies and sensors are tied
 * to a PhysicsActor by their actor pointer, which is null while no actor stands for them.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/HingeJointState.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace rh {

using Kind = PhysicsActor::Kind;

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(*this)) {}

PhysicsWorld::~PhysicsWorld() {
    // Components still registered lose their world quietly.
    for (auto& [order, c] : impl_->colliders)
        if (c) c->actor = nullptr;
    for (auto& a : impl_->actors) {
        if (!a) continue;
        if (a->body) a->body->actor = nullptr;
        if (a->sensor) a->sensor->actor = nullptr;
    }
    impl_.reset();
}

uint64_t PhysicsWorld::geometryRevision() const {
    return impl_->revision;
}

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() {
    return impl_->world.get();
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    gravity_ = g;
    impl_->world->setGravity(ToBt(g));
    // Bullet hands new world gravity to awake bodies only, so this loop also reaches the sleeping
    // ones and wakes them. Null entries are holes left by destroyed bodies.
    for (PhysicsActor* a : impl_->bodies)
        if (a && a->rigid && a->body->useGravity()) {
            a->rigid->setGravity(ToBt(g));
            a->rigid->activate(true);
        }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        if (auto* e = engineOrNull())
            e->log().Error("IgnoreLayerCollision: layers must be 0 to 31, got " +
                           std::to_string(a) + " and " + std::to_string(b));
        return;
    }
    // Both rows are written so that the matrix stays symmetric: for layers 3 and 5, bit 5 of row 3
    // and bit 3 of row 5 change together.
    auto set = [&](int x, int y) {
        if (ignore)
            impl_->collideMask[x] &= ~(1u << y);
        else
            impl_->collideMask[x] |= (1u << y);
    };
    set(a, b);
    set(b, a);
    // Broadphase pairs were filtered when they formed: rebuild so the new rule holds at once.
    for (auto& actor : impl_->actors)
        if (actor) impl_->MarkDirty(*actor);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !impl_->LayersCollide(a, b);
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    if (layer < 0 || layer > 31) return 0;
    return impl_->collideMask[layer];
}

Engine* PhysicsWorld::engineOrNull() const {
    return attached_ ? &engine() : nullptr;
}

void PhysicsWorld::Attach(Engine& e) {
    EngineSystem::Attach(e);
    attached_ = true;
    fixedStep_ = e.time().fixedDeltaTime;
}

// ---- registration ---------------------------------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
    // The order number only grows, so the list stays sorted by it and Remove can use a binary
    // search. The collider gets its actor at the next sync.
    c.physicsOrder = impl_->nextColliderOrder++;
    impl_->colliders.emplace_back(c.physicsOrder, &c);
    impl_->unresolved.push_back(&c);
}

void PhysicsWorld::Remove(Collider& c) {
    auto& list = impl_->colliders;
    auto it = std::lower_bound(list.begin(), list.end(), c.physicsOrder,
                               [](const auto& e, uint64_t order) { return e.first < order; });
    if (it != list.end() && it->second == &c) {
        // Nulling the entry keeps its order number in place for the search. With 10 entries the
        // sixth hole starts the clean-up, since 12 > 10.
        it->second = nullptr;
        // Holes go in one pass once they are half the list, so a teardown stays linear.
        if (++impl_->colliderHoles * 2 > list.size()) {
            std::erase_if(list, [](const auto& e) { return e.second == nullptr; });
            impl_->colliderHoles = 0;
        }
    }
    std::erase(impl_->unresolved, &c);
    impl_->Detach(c);
}

void PhysicsWorld::Changed(Collider& c) {
    if (!c.actor) return;
    impl_->MarkDirty(*c.actor);
    impl_->unresolved.push_back(&c);
}

void PhysicsWorld::Add(Rigidbody& b) {
    PhysicsActor* a = impl_->NewActor(Kind::Body, &b.gameObject());
    a->body = &b;
    b.actor = a;
    // Colliders on or below this object may now belong to the new body, so the next sync resolves
    // the whole collider list again.
    impl_->bodiesChanged = true;
}

void PhysicsWorld::Remove(Rigidbody& b) {
    PhysicsActor* a = b.actor;
    b.actor = nullptr;
    impl_->DestroyActor(a);
    impl_->bodiesChanged = true;
}

void PhysicsWorld::Changed(Rigidbody& b) {
    if (b.actor) impl_->MarkDirty(*b.actor);
}

void PhysicsWorld::ApplyBodyProperties(Rigidbody& b) {
    if (b.actor) impl_->ApplyBodyProperties(*b.actor);
}

void PhysicsWorld::Add(WheelCollider& w) {
    impl_->wheels.push_back(&w);
}
void PhysicsWorld::Remove(WheelCollider& w) {
    std::erase(impl_->wheels, &w);
}

void PhysicsWorld::Add(RangeSensor& s) {
    PhysicsActor* a = impl_->NewActor(Kind::Sensor, &s.gameObject());
    a->sensor = &s;
    s.actor = a;
    impl_->sensors.push_back(&s);
}

void PhysicsWorld::Remove(RangeSensor& s) {
    std::erase(impl_->sensors, &s);
    PhysicsActor* a = s.actor;
    s.actor = nullptr;
    impl_->DestroyActor(a);
}

void PhysicsWorld::Changed(RangeSensor& s) {
    if (s.actor) impl_->MarkDirty(*s.actor);
}

void PhysicsWorld::Add(HingeJoint& j) {
    j.state = new HingeJoint::State();
    impl_->joints.push_back(&j);
}

void PhysicsWorld::Remove(HingeJoint& j) {
    impl_->RemoveJoint(j);
    std::erase(impl_->joints, &j);
    delete j.state;
    j.state = nullptr;
}

void PhysicsWorld::Changed(HingeJoint& j) {
    if (j.state) j.state->dirty = true;
}

// ---- stepping -------------------------------------------------------------------------------

void PhysicsWorld::SyncTransforms() {
    impl_->Sync();
}

void PhysicsWorld::BeforeFixedStep() {
    impl_->Sync();
}

void PhysicsWorld::FixedStep(float h) {
    if (h <= 0.0f) return;
    fixedStep_ = h;
    impl_->FlushRetired();
    // The world's per-body loops read each entry of bodies without a null check, so the holes must
    // be closed before Bullet steps.
    impl_->CompactBodies();
    impl_->ApplyPending(h);
    impl_->SimulateWheels(h);
    impl_->ApplyJointSprings();
    // Zero substeps makes Bullet advance by exactly h in one step, with no time carried over or
    // interpolated between steps.
    impl_->world->stepSimulation(h, 0, h);
    ++stepCount_;
    impl_->WriteBack();
    // A sensor's pairs count as valid only if it was neither marked dirty nor moved since its last
    // sync; otherwise they describe an old pose.
    for (RangeSensor* s : impl_->sensors)
        if (s->actor && !s->actor->dirty && s->actor->version == s->transform().version())
            s->actor->pairsValid = true;
    impl_->CollectTriggerEntries();
}

void PhysicsWorld::AfterFixedStep() {
    impl_->DeliverTriggerEntries();
}

void PhysicsWorld::OnSceneUnload() {
    // A fresh Bullet world per scene: the same scene then plays out the same way every time.
    for (HingeJoint* j : impl_->joints) {
        impl_->RemoveJoint(*j);
        j->state->dirty = true;
    }
    for (auto& a : impl_->actors) {
        if (!a) continue;
        // Bodies that survive the load keep moving as they were.
        if (a->rigid && !a->rigid->isKinematicObject()) {
            auto& p = a->body->pending;
            // A velocity the game has set but Bullet has not yet taken wins over the current one.
            // It must be read before Retire, which clears rigid; BuildBody applies it to the new
            // body.
            if (!p.hasVelocity) p.velocity = FromBt(a->rigid->getLinearVelocity());
            if (!p.hasAngularVelocity) p.angularVelocity = FromBt(a->rigid->getAngularVelocity());
            p.hasVelocity = p.hasAngularVelocity = true;
        }
        impl_->Retire(*a);
        impl_->MarkDirty(*a);
    }
    // Retired objects have to leave the old world while it still exists.
    impl_->FlushRetired();
    impl_->DestroyBulletWorld();
    impl_->CreateBulletWorld();
    impl_->entries.clear();
}

void PhysicsWorld::TeleportBody(Rigidbody& b, const Vector3& position, const Quaternion& rotation) {
    PhysicsActor* a = b.actor;
    if (!a || !a->rigid || a->dirty) return;  // built from the transform at the next sync
    // Bullet places a body by its centre of mass: position (2,0,0), no rotation and com (0,1,0)
    // give an origin of (2,1,0).
    btTransform pose = ToBt(position + rotation * a->com, rotation);
    a->rigid->setCenterOfMassTransform(pose);
    a->rigid->activate(true);
    impl_->world->updateSingleAabb(a->rigid);
    // Marks this transform version as taken in, so the next sync does not push the same pose
    // again.
    a->version = b.transform().version();
}

}  // namespace rh
