/*
 * Carries out the work around a physics step other than building actors: queued body writes,
 * wheels, hinge joints and their springs go into Bullet, and poses and trigger entries come back
 * out. Poses cross over with the centre-of-mass offset added on the way in and removed on the way
 * out, because Bullet places a body by its centre of mass. Trigger entries take two stages:
 * collecting compares the current overlaps with the previous ones and queues what is new, and
 * delivering calls the game's handlers later. Joints remember the actors and build generations
 * they were made for, so they can be rebuilt when a body is.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/bullet/BulletMath.h"
#include "platform/physics/bullet/BulletWorldImpl.h"
#include "platform/physics/bullet/HingeJointState.h"

namespace rh {

using Kind = PhysicsActor::Kind;

void BulletPhysicsWorld::Impl::ListPending(PhysicsActor& a) {
    // The flag keeps an actor in the list at most once, however many writes arrive before the next
    // step.
    if (a.pendingListed) return;
    a.pendingListed = true;
    pendingBodies.push_back(&a);
}

void BulletPhysicsWorld::Impl::ApplyPending(float h) {
    // Damping is derived from the step length, so a new length means recomputing it for the built
    // bodies. The loop dereferences each entry of bodies, so holes left by destroyed actors must
    // have been compacted first, as Sync does.
    if (h != dampingStep) {
        dampingStep = h;
        for (PhysicsActor* a : bodies)
            if (a->rigid) ApplyBodyProperties(*a);
    }
    // A body not built yet keeps its writes for the step after it is.
    size_t kept = 0;
    // The list is compacted in place: kept never passes the read position, so unbuilt bodies slide
    // to the front without overwriting entries still to be visited.
    for (PhysicsActor* ap : pendingBodies) {
        PhysicsActor& a = *ap;
        if (!a.rigid) {
            pendingBodies[kept++] = ap;
            continue;
        }
        a.pendingListed = false;
        Rigidbody& rb = *a.body;
        auto& p = rb.pending;
        const Transform& t = rb.transform();
        if (p.hasMovePosition || p.hasMoveRotation) {
            Vector3 pos = p.hasMovePosition ? p.movePosition : t.position();
            Quaternion rot = p.hasMoveRotation ? p.moveRotation : t.rotation();
            // The requested pose is that of the game object's origin; Bullet wants the centre of
            // mass. With position (1,0,0), no rotation and com (0,2,0), the body goes to (1,2,0).
            btTransform pose = ToBt(pos + rot * a.com, rot);
            if (a.rigid->isKinematicObject()) {
                // Only the current transform is set, leaving the previous one for Bullet to derive
                // a velocity from. The list entry makes WriteBack copy the pose to the game
                // object, and the flag prevents a second entry.
                a.rigid->setWorldTransform(pose);
                if (!a.kinematicMoved) movedKinematic.push_back(&a);
                a.kinematicMoved = true;
            } else {
                // A dynamic body is teleported, and its velocities are put back so that the jump
                // adds no motion of its own.
                btVector3 lin = a.rigid->getLinearVelocity(), ang = a.rigid->getAngularVelocity();
                a.rigid->setCenterOfMassTransform(pose);
                a.rigid->setLinearVelocity(lin);
                a.rigid->setAngularVelocity(ang);
            }
            a.rigid->activate(true);
            p.hasMovePosition = p.hasMoveRotation = false;
        }
        if (!a.rigid->isKinematicObject()) {
            if (p.force != Vector3(0.0f)) {
                a.rigid->applyCentralForce(ToBt(p.force));
                a.rigid->activate(true);
            }
            if (p.torque != Vector3(0.0f)) {
                a.rigid->applyTorque(ToBt(p.torque));
                a.rigid->activate(true);
            }
        }
        // This clears for kinematic bodies too, so forces queued while kinematic are dropped and
        // do not fire when the body turns dynamic.
        p.force = p.torque = Vector3(0.0f);
    }
    // Entries past kept were either applied or moved forward.
    pendingBodies.resize(kept);
}

// Works in two passes: the first probes the ground and counts the touching wheels per body, the
// second simulates with that count. Wheels without a body share the null entry.
void BulletPhysicsWorld::Impl::SimulateWheels(float h) {
    // Every wheel probes first, so each knows how many wheels share its body's load.
    std::vector<std::pair<Rigidbody*, int>> grounded;
    for (WheelCollider* w : wheels) {
        bool onGround = w->Probe(self);
        Rigidbody* rb = w->attachedRigidbody();
        auto it = std::find_if(grounded.begin(), grounded.end(),
                               [rb](const auto& g) { return g.first == rb; });
        if (it == grounded.end()) {
            grounded.emplace_back(rb, 0);
            it = grounded.end() - 1;
        }
        if (onGround) ++it->second;
    }
    for (WheelCollider* w : wheels) {
        Rigidbody* rb = w->attachedRigidbody();
        int n = 0;
        for (auto& g : grounded)
            if (g.first == rb) n = g.second;
        // A body with no wheel on the ground has a count of 0; passing at least 1 keeps the share
        // of the load well defined.
        w->Simulate(self, h, std::max(n, 1));
    }
}

// Only what moved writes back: the kinematic bodies moves took somewhere, and the dynamic bodies
// that are awake (or were moved by the game while asleep).
void BulletPhysicsWorld::Impl::WriteBack() {
    for (PhysicsActor* a : movedKinematic) {
        // The pose is written only while the body is still built and flagged. The flag is cleared
        // either way, so the next move can list the actor again.
        if (a->rigid && a->kinematicMoved) WriteBackPose(*a);
        a->kinematicMoved = false;
    }
    movedKinematic.clear();
    for (btRigidBody* body : dynamicBodies) {
        PhysicsActor& a = *ActorOf(body);
        // A sleeping body whose transform version still matches has nothing to write. A different
        // version means the game changed the transform since the last exchange.
        if (!body->isActive() && a.version == a.body->transform().version()) continue;
        WriteBackPose(a);
    }
}

void BulletPhysicsWorld::Impl::WriteBackPose(PhysicsActor& a) {
    Transform& t = a.body->transform();
    const btTransform& w = a.rigid->getWorldTransform();
    Quaternion rot = glm::normalize(FromBt(w.getRotation()));
    // Undoes the offset added on the way in: the object's origin is the centre of mass minus the
    // rotated com.
    Vector3 pos = FromBt(w.getOrigin()) - rot * a.com;
    // The world's own write is no news to it: only the colliders below (that follow the body)
    // are listed for the next sync.
    t.WatchChanges(nullptr);
    t.SetPositionAndRotation(pos, rot);
    t.WatchChanges(&changed);
    // The write above may change the version, so it is recorded afterwards; otherwise SyncPose
    // would take this pose for a change made by the game.
    a.version = t.version();
}

// Reduces the contact manifolds to sorted, unique (trigger id, other id) pairs and queues an entry
// for those absent from the previous call. Sorting by id makes the order of entries independent of
// the order in which the dispatcher holds its manifolds.
void BulletPhysicsWorld::Impl::CollectTriggerEntries() {
    std::vector<std::tuple<uint64_t, uint64_t, int, PhysicsActor*, PhysicsActor*>> now;
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        PhysicsActor* a = ActorOf(m->getBody0());
        PhysicsActor* b = ActorOf(m->getBody1());
        if (!a || !b) continue;
        // Triggers sense bodies and static colliders, not other triggers or sensors.
        auto senses = [](const PhysicsActor& t, const PhysicsActor& o) {
            return t.kind == Kind::Trigger && o.kind != Kind::Trigger && o.kind != Kind::Sensor;
        };
        PhysicsActor* trigger = nullptr;
        PhysicsActor* other = nullptr;
        bool otherIsFirst = false;
        if (senses(*a, *b)) {
            trigger = a;
            other = b;
        } else if (senses(*b, *a)) {
            trigger = b;
            other = a;
            otherIsFirst = true;
        } else {
            continue;
        }
        // INT_MAX means that no touching contact has been found; such a manifold adds no overlap.
        int child = INT_MAX;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            // Manifolds also hold points that are near but still apart; only a negative distance
            // is a real overlap.
            if (pt.getDistance() >= 0.0f) continue;
            // The index comes from the side that is not the trigger. Bullet gives -1 where there
            // is no child, which becomes 0; with contacts on children 3 and 1, child 1 is kept.
            child = std::min(child, std::max(0, otherIsFirst ? pt.m_index0 : pt.m_index1));
        }
        if (child != INT_MAX) now.emplace_back(trigger->id, other->id, child, trigger, other);
    }
    std::sort(now.begin(), now.end(), [](const auto& x, const auto& y) {
        return std::tie(std::get<0>(x), std::get<1>(x), std::get<2>(x)) <
               std::tie(std::get<0>(y), std::get<1>(y), std::get<2>(y));
    });
    std::vector<std::pair<uint64_t, uint64_t>> next;
    for (const auto& [tid, oid, child, trigger, other] : now) {
        // One pair can have several manifolds. They are adjacent after the sort, lowest child
        // first, so the first one names the collider and the rest are skipped.
        if (!next.empty() && next.back() == std::make_pair(tid, oid)) continue;
        next.emplace_back(tid, oid);
        // The binary search works because overlaps was itself filled in sorted order by the
        // previous call.
        if (std::binary_search(overlaps.begin(), overlaps.end(), next.back())) continue;
        Entry e;
        e.trigger.Reset(trigger->collider);
        e.other.Reset(PartCollider(*other, child));
        GameObject* go = other->kind == Kind::Body ? &other->body->gameObject() : other->owner;
        e.otherObject.Reset(go);
        // A body without parts has no collider to report, so no entry is queued, yet its pair
        // still counts as overlapping.
        if (e.other) entries.push_back(std::move(e));
    }
    overlaps.swap(next);
}

namespace {

bool Alive(const GameObject& go) {
    return !go.IsDestroying() && go.activeInHierarchy();
}

void Notify(Engine& engine, GameObject& go, Collider& other) {
    // The components are copied out first, because a handler may add some and invalidate an
    // iterator over the live list.
    std::vector<Behaviour*> list;
    for (auto& c : go.components()) list.push_back(c.get());
    for (Behaviour* c : list) {
        if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
        engine.Guard(*c, "OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
    }
}

}  // namespace

void BulletPhysicsWorld::Impl::DeliverTriggerEntries() {
    Engine* engine = self.engineOrNull();
    std::vector<Entry> list;
    // Taking the list over first means entries queued by a handler wait for the next delivery.
    // Without an engine the taken entries are discarded.
    list.swap(entries);
    if (!engine) return;
    for (Entry& e : list) {
        Collider* trigger = e.trigger.get();
        Collider* other = e.other.get();
        GameObject* otherGo = e.otherObject.get();
        if (!trigger || !other || !otherGo) continue;
        // Both sides must still be there when the entry comes up; a side removed by the first
        // call (removal is deferred) still hears of this same entry.
        if (trigger->IsDestroying() || other->IsDestroying() || !Alive(trigger->gameObject()) ||
            !Alive(*otherGo))
            continue;
        Notify(*engine, trigger->gameObject(), *other);
        // The first round of handlers may have made these references invalid, so they are read
        // again before the second side is told.
        if (e.trigger.get() && e.other.get() && e.otherObject.get())
            Notify(*engine, *otherGo, *trigger);
    }
}

// ---- joints ---------------------------------------------------------------------------------

void BulletPhysicsWorld::Impl::RemoveJoint(HingeJoint& j) {
    // The constraint must leave the world before it is freed, since the world keeps only a raw
    // pointer. Calling this for a joint without a constraint does nothing.
    if (!j.state || !j.state->constraint) return;
    if (world) world->removeConstraint(j.state->constraint.get());
    j.state->constraint.reset();
    j.state->a = j.state->b = nullptr;
}

// Must run before a body's btRigidBody is freed, because a constraint holds references to both of
// its bodies.
void BulletPhysicsWorld::Impl::RemoveJointsOf(const PhysicsActor& a) {
    for (HingeJoint* j : joints)
        if (j->state && j->state->constraint && (j->state->a == &a || j->state->b == &a))
            RemoveJoint(*j);
}

// Brings each constraint in line with its joint: it is removed when stale, then rebuilt in the
// same pass if both ends are ready. A joint that is not ready is simply tried again on the next
// sync.
void BulletPhysicsWorld::Impl::SyncJoints() {
    for (HingeJoint* j : joints) {
        HingeJoint::State& s = *j->state;
        if (!s.body || s.body->IsDestroying()) s.body = j->gameObject().GetComponent<Rigidbody>();
        Rigidbody* rbA = s.body.get();
        PhysicsActor* A = rbA ? rbA->actor : nullptr;
        Rigidbody* rbB = j->connectedBody.get();
        PhysicsActor* B = rbB ? rbB->actor : nullptr;
        // The joint's own body must be built and dynamic. A missing connected body is fine, as the
        // joint then hangs from the world, but one that is named must be built.
        bool ready = A && A->rigid && !A->rigid->isKinematicObject() && (!rbB || (B && B->rigid));
        // The order of the tests matters: A may be null, and !ready ends the chain before
        // A->generation is read. The generations catch a rebuild that kept the same actor but
        // replaced its btRigidBody.
        if (s.constraint &&
            (s.dirty || !ready || s.a != A || s.b != B || s.generationA != A->generation ||
             (B && s.generationB != B->generation)))
            RemoveJoint(*j);
        if (!s.constraint && ready) BuildJoint(*j);
    }
}

// Expects what SyncJoints has checked: the joint's own body is built and dynamic, and so is any
// connected body at least built.
void BulletPhysicsWorld::Impl::BuildJoint(HingeJoint& j) {
    HingeJoint::State& s = *j.state;
    Rigidbody* rbA = j.gameObject().GetComponent<Rigidbody>();
    PhysicsActor& A = *rbA->actor;
    Rigidbody* rbB = j.connectedBody.get();
    PhysicsActor* B = rbB ? rbB->actor : nullptr;

    // An axis too short to normalize falls back to X.
    Vector3 axis = glm::length(j.axis()) > 1e-6f ? glm::normalize(j.axis()) : Vector3(1, 0, 0);
    // The helper must not be nearly parallel to the axis, or the cross product would vanish. For
    // axis (0,1,0) the helper is X, giving x = (0,0,1) and y = (1,0,0).
    Vector3 helper = std::abs(axis.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    Vector3 x = glm::normalize(glm::cross(helper, axis));
    Vector3 y = glm::cross(axis, x);
    // The constructor takes rows, so x, y and axis end up as columns. Bullet hinges turn about the
    // frame's Z, which is the third column.
    btMatrix3x3 basis(x.x, y.x, axis.x, x.y, y.y, axis.y, x.z, y.z, axis.z);
    // The anchor is in unscaled object units; it is scaled and then measured from the centre of
    // mass, the origin of Bullet's body frame.
    Vector3 pivot = j.anchor() * j.transform().lossyScale() - A.com;
    s.frameA = btTransform(basis, ToBt(pivot));
    const btTransform& worldA = A.rigid->getWorldTransform();
    if (B) {
        // The same world frame as seen from B, so the two frames coincide and the hinge starts at
        // angle zero in the pose it was built in.
        btTransform frameB = B->rigid->getWorldTransform().inverse() * worldA * s.frameA;
        s.constraint = std::make_unique<btHingeConstraint>(*A.rigid, *B->rigid, s.frameA, frameB);
        s.restRelative =
            B->rigid->getWorldTransform().getRotation().inverse() * worldA.getRotation();
    } else {
        s.constraint = std::make_unique<btHingeConstraint>(*A.rigid, s.frameA);
        s.restRelative = worldA.getRotation();
    }
    if (j.useLimits()) {
        JointLimits l = j.limits();
        // Bullet's hinge angle turns the same way as angle() (right-handed about the axis).
        s.constraint->setLimit(l.min * kDeg2Rad, l.max * kDeg2Rad);
    }
    // The second argument turns off collisions between the two linked bodies.
    world->addConstraint(s.constraint.get(), true);
    A.rigid->activate(true);
    s.a = &A;
    s.b = B;
    s.generationA = A.generation;
    s.generationB = B ? B->generation : 0;
    s.dirty = false;
}

void BulletPhysicsWorld::Impl::ApplyJointSprings() {
    for (HingeJoint* j : joints) {
        HingeJoint::State& s = *j->state;
        // A body at rest on its spring may sleep: the torque then holds what it balances, and
        // whatever touches the body, or a change to the joint, wakes it.
        if (!s.constraint || !j->useSpring() || !s.a->rigid->isActive()) continue;
        // The hinge axis in world space: column 2 of frameA, turned by body A's current rotation.
        btVector3 axis =
            s.a->rigid->getWorldTransform().getBasis() * s.frameA.getBasis().getColumn(2);
        float angle = j->angle() * kDeg2Rad;
        btVector3 relative = s.a->rigid->getAngularVelocity();
        if (s.b) relative -= s.b->rigid->getAngularVelocity();
        JointSpring sp = j->spring();
        // A spring pulls towards the target and a damper resists the relative spin. With spring
        // 10, a target of 90 degrees, angle 0, damper 1 and a spin of 2 rad/s, the torque is 15.7
        // - 2 = 13.7.
        float torque = sp.spring * (sp.targetPosition * kDeg2Rad - angle) -
                       sp.damper * float(relative.dot(axis));
        s.a->rigid->applyTorque(axis * torque);
        // The connected body gets the opposite torque, so the pair gains no net spin from the
        // spring.
        if (s.b) s.b->rigid->applyTorque(-axis * torque);
    }
}

}  // namespace rh
