/*
 * Connects the engine's physics components to a Bullet simulation. Registering or changing a
 * component mostly just records work in the shared Impl, by marking an actor dirty or queueing a
 * collider to be resolved, and a later sync does the building. The fixed step applies pending
 * writes, wheels and joint springs, runs Bullet once, writes the results back and gathers trigger
 * entries, which a separate call delivers. Calls on a body's velocity, forces or sleep reach
 * Bullet only while its actor is built and not dirty.
 */
#include "platform/physics/bullet/BulletPhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/bullet/BulletMath.h"
#include "platform/physics/bullet/BulletWorldImpl.h"
#include "platform/physics/bullet/HingeJointState.h"

namespace rh {

using Kind = PhysicsActor::Kind;

BulletPhysicsWorld::BulletPhysicsWorld() : impl_(std::make_unique<Impl>(*this)) {}

BulletPhysicsWorld::~BulletPhysicsWorld() {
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

uint64_t BulletPhysicsWorld::geometryRevision() const {
    return impl_->revision;
}

int BulletPhysicsWorld::broadphaseDepth() const {
    return impl_->BroadphaseDepth();
}

// Bullet's own setGravity passes over sleeping bodies, so each built body that uses gravity gets
// the new value here and is woken; otherwise it would rest on under the old one.
void BulletPhysicsWorld::GravityChanged() {
    impl_->world->setGravity(ToBt(gravity()));
    for (PhysicsActor* a : impl_->bodies)
        if (a && a->rigid && a->body->useGravity()) {
            a->rigid->setGravity(ToBt(gravity()));
            a->rigid->activate(true);
        }
}

void BulletPhysicsWorld::LayerRulesChanged() {
    // Broadphase pairs were filtered when they formed: rebuild so the new rule holds at once.
    for (auto& actor : impl_->actors)
        if (actor) impl_->MarkDirty(*actor);
}

// ---- registration ---------------------------------------------------------------------------

void BulletPhysicsWorld::Add(Collider& c) {
    // Orders only grow and entries are appended, so the list stays sorted by order, which the
    // binary search in Remove depends on.
    c.physicsOrder = impl_->nextColliderOrder++;
    impl_->colliders.emplace_back(c.physicsOrder, &c);
    impl_->unresolved.push_back(&c);
}

void BulletPhysicsWorld::Remove(Collider& c) {
    auto& list = impl_->colliders;
    auto it = std::lower_bound(list.begin(), list.end(), c.physicsOrder,
                               [](const auto& e, uint64_t order) { return e.first < order; });
    // Only the pointer is cleared: the order stays behind in the hole, so the list remains
    // searchable. With 10 entries the fifth hole leaves it alone (10 > 10 fails) and the sixth
    // compacts it to 4.
    if (it != list.end() && it->second == &c) {
        it->second = nullptr;
        // Holes go in one pass once they are half the list, so a teardown stays linear.
        if (++impl_->colliderHoles * 2 > list.size()) {
            std::erase_if(list, [](const auto& e) { return e.second == nullptr; });
            impl_->colliderHoles = 0;
        }
    }
    // Changed may have queued the same collider several times; this takes out every copy, so no
    // dangling pointer is left in the queue.
    std::erase(impl_->unresolved, &c);
    impl_->Detach(c);
}

void BulletPhysicsWorld::Changed(Collider& c) {
    if (!c.actor) return;
    impl_->MarkDirty(*c.actor);
    impl_->unresolved.push_back(&c);
}

void BulletPhysicsWorld::Add(Rigidbody& b) {
    PhysicsActor* a = impl_->NewActor(Kind::Body, &b.gameObject());
    a->body = &b;
    b.actor = a;
    // The body is linked to its actor before the colliders under it are resolved again.
    impl_->ResolveAgainUnder(b.transform());
    // Writes made while the body was out of the world still count.
    const auto& p = b.pending;
    // BodyPending lists nothing for a body without an actor, so writes from that time have to be
    // listed here.
    if (p.hasMovePosition || p.hasMoveRotation || p.force != Vector3(0.0f) ||
        p.torque != Vector3(0.0f))
        impl_->ListPending(*a);
}

void BulletPhysicsWorld::BodyPending(Rigidbody& b) {
    if (b.actor) impl_->ListPending(*b.actor);
}

void BulletPhysicsWorld::Remove(Rigidbody& b) {
    PhysicsActor* a = b.actor;
    b.actor = nullptr;
    // Its parts lose their actor with it: they and the colliders that followed it resolve anew.
    if (a)
        for (const auto& part : a->parts) impl_->unresolved.push_back(part.collider);
    // Comes after the loop above because the list of parts belongs to the actor.
    impl_->DestroyActor(a);
    impl_->ResolveAgainUnder(b.transform());
}

void BulletPhysicsWorld::Changed(Rigidbody& b) {
    if (b.actor) impl_->MarkDirty(*b.actor);
}

void BulletPhysicsWorld::ApplyBodyProperties(Rigidbody& b) {
    if (b.actor) impl_->ApplyBodyProperties(*b.actor);
}

void BulletPhysicsWorld::Add(WheelCollider& w) {
    impl_->wheels.push_back(&w);
}
void BulletPhysicsWorld::Remove(WheelCollider& w) {
    std::erase(impl_->wheels, &w);
}

void BulletPhysicsWorld::Add(RangeSensor& s) {
    PhysicsActor* a = impl_->NewActor(Kind::Sensor, &s.gameObject());
    a->sensor = &s;
    s.actor = a;
    impl_->sensors.push_back(&s);
}

void BulletPhysicsWorld::Remove(RangeSensor& s) {
    std::erase(impl_->sensors, &s);
    PhysicsActor* a = s.actor;
    s.actor = nullptr;
    impl_->DestroyActor(a);
}

void BulletPhysicsWorld::Changed(RangeSensor& s) {
    if (s.actor) impl_->MarkDirty(*s.actor);
}

void BulletPhysicsWorld::Add(HingeJoint& j) {
    // The state is owned by hand: made here and deleted in Remove, once the joint has been taken
    // out of Impl.
    j.state = new HingeJoint::State();
    impl_->joints.push_back(&j);
}

void BulletPhysicsWorld::Remove(HingeJoint& j) {
    impl_->RemoveJoint(j);
    std::erase(impl_->joints, &j);
    delete j.state;
    j.state = nullptr;
}

void BulletPhysicsWorld::Changed(HingeJoint& j) {
    if (j.state) j.state->dirty = true;
}

// ---- stepping -------------------------------------------------------------------------------

void BulletPhysicsWorld::SyncTransforms() {
    impl_->Sync();
}

void BulletPhysicsWorld::BeforeFixedStep() {
    impl_->Sync();
}

void BulletPhysicsWorld::FixedStep(float h) {
    // A step of zero or less changes nothing, not even the step count.
    if (h <= 0.0f) return;
    SetFixedStep(h);
    impl_->FlushRetired();
    impl_->CompactBodies();
    impl_->ApplyPending(h);
    impl_->SimulateWheels(h);
    impl_->ApplyJointSprings();
    // With zero substeps allowed, Bullet takes exactly one step of length h, with no time carried
    // over and no interpolation between steps.
    impl_->world->stepSimulation(h, 0, h);
    CountStep();
    impl_->WriteBack();
    // The ghost's pairs now match the pose this step saw. They count as valid only if the sensor
    // is not dirty and its transform has not changed since, so this has to follow WriteBack;
    // QuerySensor otherwise asks the broadphase.
    for (RangeSensor* s : impl_->sensors)
        if (s->actor && !s->actor->dirty && s->actor->version == s->transform().version())
            s->actor->pairsValid = true;
    impl_->CollectTriggerEntries();
}

void BulletPhysicsWorld::AfterFixedStep() {
    impl_->DeliverTriggerEntries();
}

// Joints go first, since their constraints refer to bodies. Every actor is then retired and marked
// dirty, and the retired objects are flushed while the old world still exists, so that the next
// sync builds everything into the new one.
void BulletPhysicsWorld::OnSceneUnload() {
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
            // A velocity the game has set but that is not yet applied wins over the one Bullet
            // holds. Both flags end up set, so the rebuilt body starts with both values.
            if (!p.hasVelocity) p.velocity = FromBt(a->rigid->getLinearVelocity());
            if (!p.hasAngularVelocity) p.angularVelocity = FromBt(a->rigid->getAngularVelocity());
            p.hasVelocity = p.hasAngularVelocity = true;
        }
        impl_->Retire(*a);
        impl_->MarkDirty(*a);
    }
    impl_->FlushRetired();
    impl_->DestroyBulletWorld();
    impl_->CreateBulletWorld();
    impl_->entries.clear();
}

void BulletPhysicsWorld::TeleportBody(Rigidbody& b, const Vector3& position,
                                      const Quaternion& rotation) {
    PhysicsActor* a = b.actor;
    if (!a || !a->rigid || a->dirty) return;  // built from the transform at the next sync
    // Bullet places a body by its centre of mass, not by the object's origin. At position (10, 0,
    // 0), unrotated, with com (0, 0.5, 0), the body goes to (10, 0.5, 0).
    btTransform pose = ToBt(position + rotation * a->com, rotation);
    a->rigid->setCenterOfMassTransform(pose);
    a->rigid->activate(true);
    // Refreshes the bounds now, so that queries made before the next step find the body at its new
    // place.
    impl_->world->updateSingleAabb(a->rigid);
    // Records the transform as already matched, so the move is not taken for a new one later.
    a->version = b.transform().version();
}

// ---- body state -----------------------------------------------------------------------------

namespace {

// The Bullet body to read or write, or null while there is none or the actor is dirty, when the
// body is out of date and due to be rebuilt. Callers then return a default or do nothing.
btRigidBody* Built(PhysicsActor* a) {
    return a && !a->dirty ? a->rigid : nullptr;
}

}  // namespace

bool BulletPhysicsWorld::BodySimulated(const Rigidbody& b) const {
    return Built(b.actor) != nullptr;
}

Vector3 BulletPhysicsWorld::BodyVelocity(const Rigidbody& b) const {
    btRigidBody* r = Built(b.actor);
    return r ? FromBt(r->getLinearVelocity()) : Vector3(0.0f);
}

Vector3 BulletPhysicsWorld::BodyAngularVelocity(const Rigidbody& b) const {
    btRigidBody* r = Built(b.actor);
    return r ? FromBt(r->getAngularVelocity()) : Vector3(0.0f);
}

void BulletPhysicsWorld::SetBodyVelocity(Rigidbody& b, const Vector3& v) {
    if (btRigidBody* r = Built(b.actor)) {
        r->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so without this the new velocity would have no
        // effect.
        r->activate(true);
    }
}

void BulletPhysicsWorld::SetBodyAngularVelocity(Rigidbody& b, const Vector3& w) {
    if (btRigidBody* r = Built(b.actor)) {
        r->setAngularVelocity(ToBt(w));
        r->activate(true);
    }
}

Vector3 BulletPhysicsWorld::BodyPointVelocity(const Rigidbody& b, const Vector3& worldPoint) const {
    btRigidBody* r = Built(b.actor);
    if (!r) return Vector3(0.0f);
    // Bullet wants the offset from the centre of mass in world axes and returns v + w x offset.
    // With v (1, 0, 0), w (0, 2, 0) and offset (0, 0, 3) that is (7, 0, 0).
    return FromBt(r->getVelocityInLocalPoint(ToBt(worldPoint) - r->getCenterOfMassPosition()));
}

bool BulletPhysicsWorld::BodyCenterOfMass(const Rigidbody& b, Vector3& out) const {
    if (!b.actor || b.actor->dirty) return false;
    out = b.actor->com;
    return true;
}

Vector3 BulletPhysicsWorld::BodyCenterOfMassPosition(const Rigidbody& b) const {
    btRigidBody* r = Built(b.actor);
    return r ? FromBt(r->getCenterOfMassPosition()) : b.worldCenterOfMass();
}

void BulletPhysicsWorld::ApplyImpulse(Rigidbody& b, const Vector3& impulse) {
    if (btRigidBody* r = Built(b.actor)) {
        r->applyCentralImpulse(ToBt(impulse));
        r->activate(true);
    }
}

void BulletPhysicsWorld::ApplyTorqueImpulse(Rigidbody& b, const Vector3& impulse) {
    if (btRigidBody* r = Built(b.actor)) {
        r->applyTorqueImpulse(ToBt(impulse));
        r->activate(true);
    }
}

void BulletPhysicsWorld::ApplyForceAtPoint(Rigidbody& b, const Vector3& force,
                                           const Vector3& worldPoint) {
    if (btRigidBody* r = Built(b.actor))
        r->applyForce(ToBt(force), ToBt(worldPoint) - r->getCenterOfMassPosition());
}

// Bullet keeps inertia as a diagonal in the body's own axes, so the acceleration is turned into
// them, scaled per axis and turned back. Unrotated, with inertia (1, 2, 3), an acceleration of (0,
// 4, 0) takes a torque of (0, 8, 0). Gyroscopic torque is not included.
Vector3 BulletPhysicsWorld::TorqueForAngularAcceleration(const Rigidbody& b,
                                                         const Vector3& acceleration) const {
    btRigidBody* r = Built(b.actor);
    if (!r) return Vector3(0.0f);
    const btMatrix3x3& basis = r->getWorldTransform().getBasis();
    btVector3 local = basis.transpose() * ToBt(acceleration);
    return FromBt(basis * (local * r->getLocalInertia()));
}

// The mass felt when pushing at the point along `dir`, which must be of unit length: 1 / (1/m + (r
// x d) . I^-1 (r x d)). A mass of 2 pushed through its centre gives 2; if the arm adds 0.5 to the
// inverse, it gives 1. A body that is not built or cannot be moved counts as 1e12, which keeps the
// result finite.
float BulletPhysicsWorld::EffectiveMass(const Rigidbody& b, const Vector3& worldPoint,
                                        const Vector3& dir) const {
    btRigidBody* r = Built(b.actor);
    if (!r) return 1e12f;
    const btVector3 rel = ToBt(worldPoint) - r->getCenterOfMassPosition();
    btVector3 rxd = rel.cross(ToBt(dir));
    float inv = float(r->getInvMass() + rxd.dot(r->getInvInertiaTensorWorld() * rxd));
    return inv > 1e-12f ? 1.0f / inv : 1e12f;
}

void BulletPhysicsWorld::WakeBody(Rigidbody& b) {
    if (btRigidBody* r = Built(b.actor)) r->activate(true);
}

void BulletPhysicsWorld::SleepBody(Rigidbody& b) {
    btRigidBody* r = Built(b.actor);
    // A body kept awake by KeepBodyAwake is left as it is, its velocities included.
    if (!r || r->getActivationState() == DISABLE_DEACTIVATION) return;
    // Cleared so that the body does not carry on at its old speed when it wakes.
    r->setLinearVelocity(btVector3(0, 0, 0));
    r->setAngularVelocity(btVector3(0, 0, 0));
    r->setActivationState(ISLAND_SLEEPING);
}

bool BulletPhysicsWorld::BodySleeping(const Rigidbody& b) const {
    btRigidBody* r = Built(b.actor);
    return r && !r->isActive();
}

void BulletPhysicsWorld::KeepBodyAwake(Rigidbody& b) {
    btRigidBody* r = Built(b.actor);
    if (r && r->getActivationState() != DISABLE_DEACTIVATION)
        r->setActivationState(DISABLE_DEACTIVATION);
}

// ---- hinges ----------------------------------------------------------------------------------

// The turn of the joint's body about the axis since the joint was made, right-handed, in degrees.
float BulletPhysicsWorld::HingeAngle(const HingeJoint& j) const {
    const HingeJoint::State* state = j.state;
    if (!state || !state->constraint || !state->a) return 0.0f;
    btQuaternion rotA = state->a->rigid->getWorldTransform().getRotation();
    // A's rotation as seen from B, or from the world when the joint has no second body, so turning
    // both bodies together does not change the angle.
    btQuaternion relative =
        state->b ? state->b->rigid->getWorldTransform().getRotation().inverse() * rotA : rotA;
    btQuaternion delta = relative * state->restRelative.inverse();
    // The axis in the frame the delta is measured in (B's, or the world's).
    btVector3 axisWorld = quatRotate(rotA, state->frameA.getBasis().getColumn(2));
    btVector3 axis =
        state->b
            ? quatRotate(state->b->rigid->getWorldTransform().getRotation().inverse(), axisWorld)
            : axisWorld;
    btVector3 im(delta.x(), delta.y(), delta.z());
    // A unit quaternion holds the sine and cosine of half the angle: a quarter turn has 0.707 in
    // both, giving 90 degrees.
    float a = 2.0f * std::atan2(float(im.dot(axis)), float(delta.w()));
    // q and -q are the same rotation, so the doubled angle can come out beyond half a turn: 270
    // becomes -90. The result lies within -180 to 180 and does not count full turns.
    if (a > kPi) a -= 2.0f * kPi;
    if (a < -kPi) a += 2.0f * kPi;
    return a * kRad2Deg;
}

// The angular velocity of A relative to B along the hinge axis, with the same sign as HingeAngle,
// in degrees per second. A at 3 and B at 1 radian per second about that axis give about 114.6.
float BulletPhysicsWorld::HingeVelocity(const HingeJoint& j) const {
    const HingeJoint::State* state = j.state;
    if (!state || !state->constraint || !state->a) return 0.0f;
    btVector3 axis =
        state->a->rigid->getWorldTransform().getBasis() * state->frameA.getBasis().getColumn(2);
    btVector3 w = state->a->rigid->getAngularVelocity();
    if (state->b) w -= state->b->rigid->getAngularVelocity();
    return float(w.dot(axis)) * kRad2Deg;
}

}  // namespace rh
