/*
 * Keeps a Bullet world in step with the game's colliders, bodies and sensors, each represented by
 * one or more PhysicsActors. Changes are only noted at first, as dirty ids, changed transforms and
 * unresolved colliders; Sync then flushes removed objects, attaches colliders to actors, builds or
 * moves the actors that are due, and refreshes joints. A convex solid collider under a rigidbody
 * becomes a part of that body's compound, while other colliders get an actor of their own. Actors
 * stay sorted by id for lookup, and destroyed ones leave null slots until the next compaction.
 * Bullet holds raw pointers throughout, so the order of removal and freeing matters.
 */
#include "platform/physics/bullet/BulletWorldImpl.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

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
#include "platform/physics/bullet/BulletShapes.h"
#include "platform/physics/bullet/HingeJointState.h"

namespace rh {

namespace {

using Kind = PhysicsActor::Kind;

// Broadphase pairs go through the actors' rules instead of Bullet's group bits.
class ActorFilter : public btOverlapFilterCallback {
public:
    explicit ActorFilter(const BulletPhysicsWorld::Impl& impl) : impl_(impl) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a =
            BulletPhysicsWorld::Impl::ActorOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        auto* b =
            BulletPhysicsWorld::Impl::ActorOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        // Retired objects have had their user pointer cleared, so they form no new pairs while
        // they wait for removal.
        if (!a || !b) return false;
        return impl_.PairAllowed(*a, *b);
    }

private:
    const BulletPhysicsWorld::Impl& impl_;
};

// Sensors keep broadphase pairs for their queries but never take part in the step.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                  const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (a->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
        b->getInternalType() == btCollisionObject::CO_GHOST_OBJECT)
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Per-step damping factor d with (1 - d)^h = 1 / (1 + drag h).
float BulletDamping(float drag, float h) {
    // Bullet multiplies velocity by (1 - d)^h each step. For drag 1 and h 0.02, keep is (1 /
    // 1.02)^50, about 0.372, so d is about 0.628, and one step scales velocity by 1 / 1.02 as
    // intended.
    if (drag <= 0.0f || h <= 0.0f) return 0.0f;
    float keep = std::pow(1.0f / (1.0f + drag * h), 1.0f / h);
    return std::clamp(1.0f - keep, 0.0f, 1.0f);
}

// Takes the absolute value of each component, not a maximum; mirrored (negative) scales thus give
// positive shape sizes.
Vector3 MaxAbs(const Vector3& v) {
    return glm::abs(v);
}

// Bullet's island bookkeeping walks every collision object twice per step, though only the
// moving bodies take part (every other object keeps the island tag -1 it was made with). This
// one walks the moving bodies alone, in the order of the world's object array, as Bullet would,
// so the islands and the solver's order come out the same.
class BodiesOnlyIslands : public btSimulationIslandManager {
public:
    // Both vectors are held by reference and must outlive the world. The second one is also an
    // output: it is refilled on each activation update, and WriteBack later reads it as
    // dynamicBodies.
    BodiesOnlyIslands(const std::vector<PhysicsActor*>& bodies, std::vector<btRigidBody*>& moving)
        : bodies_(bodies), moving_(moving) {}

    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        moving_.clear();
        for (PhysicsActor* a : bodies_) {
            btRigidBody* body = a->rigid;
            // Bodies that are unbuilt or out of the world have no valid array index and are left
            // out.
            if (!body || !a->inWorld) continue;
            body->setCompanionId(-1);
            body->setHitFraction(1.0f);
            if (!body->isStaticOrKinematicObject()) moving_.push_back(body);
        }
        std::sort(moving_.begin(), moving_.end(), [](const btRigidBody* x, const btRigidBody* y) {
            return x->getWorldArrayIndex() < y->getWorldArrayIndex();
        });
        // The tag must equal the position in moving_, because the union-find numbers its elements
        // the same way and findUnions joins bodies by tag.
        for (size_t i = 0; i < moving_.size(); ++i) moving_[i]->setIslandTag(int(i));
        initUnionFind(int(moving_.size()));
        findUnions(dispatcher, world);
    }

    void storeIslandActivationState(btCollisionWorld*) override {
        for (size_t i = 0; i < moving_.size(); ++i) {
            // Each body's tag becomes the root of its island. The element's size field is reused
            // for the index in the world's object array, which is how Bullet finds the body again
            // when it builds the islands.
            moving_[i]->setIslandTag(getUnionFind().find(int(i)));
            getUnionFind().getElement(int(i)).m_sz = moving_[i]->getWorldArrayIndex();
            moving_[i]->setCompanionId(-1);
        }
        // Fixed bodies belong to no island: tag -1 keeps them from joining the islands of the
        // bodies that touch them.
        for (PhysicsActor* a : bodies_)
            if (a->rigid && a->inWorld && a->rigid->isStaticOrKinematicObject()) {
                a->rigid->setIslandTag(-1);
                a->rigid->setCompanionId(-2);
            }
    }

private:
    const std::vector<PhysicsActor*>& bodies_;
    std::vector<btRigidBody*>& moving_;
};

// Bullet walks every collision object a few times per step; here only the bodies are walked
// (kinematic ones included, which Bullet files as static). Statics and triggers change pose
// only through Sync, which refits their bounds itself, and sensors sleep, so the outcome is
// Bullet's own.
class BodiesOnlyWorld : public btDiscreteDynamicsWorld {
public:
    BodiesOnlyWorld(const std::vector<PhysicsActor*>& bodies, std::vector<btRigidBody*>& moving,
                    btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                    btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), bodies_(bodies) {
        // The world frees its island manager as it made it.
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
        void* mem = btAlignedAlloc(sizeof(BodiesOnlyIslands), 16);
        // Placement new into aligned memory matches the base destructor, which calls the manager's
        // destructor and then btAlignedFree.
        m_islandManager = new (mem) BodiesOnlyIslands(bodies, moving);
    }

    void updateAabbs() override {
        // Sleeping bodies keep their bounds; code that moves one must refit them itself, as
        // SyncPose does.
        for (PhysicsActor* a : bodies_)
            if (a->rigid && a->inWorld && a->rigid->isActive()) updateSingleAabb(a->rigid);
    }

protected:
    // For kinematic bodies Bullet works out a velocity here from the previous and current pose,
    // which is what pushes or carries the things they touch.
    void saveKinematicState(btScalar h) override {
        for (PhysicsActor* a : bodies_) {
            btRigidBody* body = a->rigid;
            if (body && a->inWorld && body->getActivationState() != ISLAND_SLEEPING &&
                body->isKinematicObject())
                body->saveKinematicState(h);
        }
    }

private:
    const std::vector<PhysicsActor*>& bodies_;
};

}  // namespace

BulletPhysicsWorld::Impl::Impl(BulletPhysicsWorld& s) : self(s) {
    CreateBulletWorld();
}

// Joints go first because they refer to bodies. The actors are then retired and flushed while the
// world still exists, and transforms that still report to this object's list are detached before
// that list dies.
BulletPhysicsWorld::Impl::~Impl() {
    for (HingeJoint* j : joints) RemoveJoint(*j);
    for (auto& a : actors)
        if (a) Retire(*a);
    FlushRetired();
    for (Ref<Transform>& r : watched)
        if (Transform* t = r.get(); t && t->WatchedBy(&changed)) t->WatchChanges(nullptr);
    DestroyBulletWorld();
}

// Also runs from the constructor, so the owner's gravity must be readable by then. Each piece is
// created before the ones that take a raw pointer to it.
void BulletPhysicsWorld::Impl::CreateBulletWorld() {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    dispatcher->setNearCallback(&NearCallback);
    pairCache = std::make_unique<BatchPairCache>();
    broadphase = std::make_unique<SettlingBroadphase>(pairCache.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<BodiesOnlyWorld>(bodies, dynamicBodies, dispatcher.get(),
                                              broadphase.get(), solver.get(), config.get());
    world->setGravity(ToBt(self.gravity()));
    world->setForceUpdateAllAabbs(false);
    // Has Bullet process overlapping pairs in a sorted order, so that results do not depend on how
    // the pair cache happens to be laid out.
    world->getDispatchInfo().m_deterministicOverlappingPairs = true;
    ghostCallback = std::make_unique<btGhostPairCallback>();
    // Ghost objects learn about their overlapping pairs only through this callback; without it
    // sensors would find nothing.
    world->getPairCache()->setInternalGhostPairCallback(ghostCallback.get());
    filter = std::make_unique<ActorFilter>(*this);
    world->getPairCache()->setOverlapFilterCallback(filter.get());
}

void BulletPhysicsWorld::Impl::DestroyBulletWorld() {
    // The world goes first, since it points at the solver, broadphase and dispatcher. The
    // broadphase then goes before its pair cache, and the dispatcher before its configuration.
    world.reset();
    // These are raw pointers into the world that has just gone.
    dynamicBodies.clear();
    solver.reset();
    broadphase.reset();
    pairCache.reset();
    dispatcher.reset();
    config.reset();
    filter.reset();
    ghostCallback.reset();
}

// Gives the same answer for either order of arguments: sensors are tested first, and the mixed
// cases call back with the sides swapped so each rule is written once.
bool BulletPhysicsWorld::Impl::PairAllowed(const PhysicsActor& a, const PhysicsActor& b) const {
    if (a.kind == Kind::Sensor) return SensorMayDetect(a, b);
    if (b.kind == Kind::Sensor) return SensorMayDetect(b, a);
    if (!LayersCollide(a.layer, b.layer)) return false;
    // Kinematic bodies count as fixed, so two of them, or one and a static collider, make no pair.
    auto isFixed = [](const PhysicsActor& x) {
        return x.kind == Kind::Static ||
               (x.kind == Kind::Body && x.rigid && x.rigid->isKinematicObject());
    };
    switch (a.kind) {
        case Kind::Trigger:
            if (b.kind == Kind::Trigger) return false;
            // A trigger carried by a body ignores that body's own solid parts.
            if (b.kind == Kind::Body) return b.id != a.followBody;
            return a.followBody != 0 && b.followBody != a.followBody;  // a moving trigger
        case Kind::Static:
            if (b.kind == Kind::Trigger) return PairAllowed(b, a);
            if (b.kind == Kind::Static) return false;
            // A collider that cannot be a compound part, such as a concave one, is a static actor
            // that follows its body; it must not collide with the body it sits on.
            return b.id != a.followBody && !isFixed(b);
        case Kind::Body:
            if (b.kind != Kind::Body) return PairAllowed(b, a);
            return !(isFixed(a) && isFixed(b));
        default:
            return false;
    }
}

bool BulletPhysicsWorld::Impl::SensorMayDetect(const PhysicsActor& sensor,
                                               const PhysicsActor& other) const {
    if (other.kind == Kind::Sensor) return false;
    const RangeSensor* s = sensor.sensor;
    if (!s) return false;
    if (other.kind == Kind::Trigger && !s->detectTriggers()) return false;
    // Tests one bit per layer: mask 8 shifted right by layer 3 leaves 1, so layer 3 is detected.
    return ((static_cast<uint32_t>(s->layerMask()) >> other.layer) & 1u) != 0;
}

// Registers the actor in each index, and its queued id makes the next TakeDue pick it up. Ids only
// grow and actors are appended, which keeps the vector sorted for ActorById.
PhysicsActor* BulletPhysicsWorld::Impl::NewActor(Kind kind, GameObject* owner) {
    auto a = std::make_unique<PhysicsActor>();
    a->id = nextActorId++;
    a->kind = kind;
    a->owner = owner;
    a->layer = owner->layer();
    a->slot = actors.size();
    dirtyIds.push_back(a->id);
    if (kind == Kind::Body) {
        a->bodySlot = bodies.size();
        bodies.push_back(a.get());
    }
    byOwner[owner].push_back(a.get());
    Transform& t = owner->transform();
    // Several actors can share one owner, but its transform needs to be watched and remembered
    // once.
    if (!t.WatchedBy(&changed)) {
        t.WatchChanges(&changed);
        watched.emplace_back(&t);
    }
    actors.push_back(std::move(a));
    return actors.back().get();
}

void BulletPhysicsWorld::Impl::MarkDirty(PhysicsActor& a) {
    a.dirty = true;
    // Ids are queued instead of pointers, so an actor destroyed before the next sync is just not
    // found. Repeats are removed in TakeDue.
    dirtyIds.push_back(a.id);
}

void BulletPhysicsWorld::Impl::CompactActors() {
    if (actorHoles == 0) return;
    // std::erase keeps the remaining order, so the vector stays sorted by id; the slots are then
    // renumbered to match.
    std::erase(actors, nullptr);
    for (size_t i = 0; i < actors.size(); ++i) actors[i]->slot = i;
    actorHoles = 0;
    std::erase_if(watched, [](const Ref<Transform>& r) { return !r; });
}

// Binary search over actors. It dereferences the entries it visits, so there must be no null
// holes.
PhysicsActor* BulletPhysicsWorld::Impl::ActorById(uint64_t id) const {
    auto it = std::lower_bound(
        actors.begin(), actors.end(), id,
        [](const std::unique_ptr<PhysicsActor>& a, uint64_t want) { return a->id < want; });
    return it != actors.end() && (*it)->id == id ? it->get() : nullptr;
}

void BulletPhysicsWorld::Impl::ActorsOf(const GameObject& go,
                                        std::vector<PhysicsActor*>& out) const {
    if (auto it = byOwner.find(&go); it != byOwner.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
}

// Fills `due` with the actors to look at, each once, in id order (the order a full pass
// would take them in).
void BulletPhysicsWorld::Impl::TakeDue() {
    // Must come first: ActorById below cannot cope with holes.
    CompactActors();
    due.clear();
    for (Ref<Transform>& r : changed)
        if (Transform* t = r.get()) {
            t->ChangeSeen();
            ActorsOf(t->gameObject(), due);
        }
    changed.clear();
    for (uint64_t id : dirtyIds)
        if (PhysicsActor* a = ActorById(id)) due.push_back(a);
    dirtyIds.clear();
    // Both sources can name the same actor, so sorting by id puts duplicates side by side for
    // unique.
    std::sort(due.begin(), due.end(),
              [](const PhysicsActor* x, const PhysicsActor* y) { return x->id < y->id; });
    due.erase(std::unique(due.begin(), due.end()), due.end());
}

// Takes the object out at once, for an actor about to be rebuilt. Destroyed actors go through
// Retire instead, which puts the work off so it can be batched.
void BulletPhysicsWorld::Impl::RemoveFromWorld(PhysicsActor& a) {
    if (!a.inWorld || !world) {
        a.inWorld = false;
        return;
    }
    if (a.rigid)
        world->removeRigidBody(a.rigid);
    else
        world->removeCollisionObject(a.object.get());
    a.inWorld = false;
}

// Leaves the actor empty but keeps its Bullet object registered until FlushRetired. The shapes are
// parked along with the object because it still points at them; an object outside the world is
// freed right away.
void BulletPhysicsWorld::Impl::Retire(PhysicsActor& a) {
    if (a.inWorld && world) {
        a.object->setUserPointer(nullptr);
        retired.push_back({std::move(a.object), std::move(a.shape), std::move(a.childShapes)});
    }
    a.object.reset();
    a.shape.reset();
    a.childShapes.clear();
    a.rigid = nullptr;
    a.ghost = nullptr;
    a.inWorld = false;
}

void BulletPhysicsWorld::Impl::FlushRetired() {
    if (retired.empty()) return;
    // A cleared user pointer marks a retired object, so any pair with such an object on either
    // side is due to go.
    auto gone = [](const btBroadphasePair& p) {
        return !static_cast<btCollisionObject*>(p.m_pProxy0->m_clientObject)->getUserPointer() ||
               !static_cast<btCollisionObject*>(p.m_pProxy1->m_clientObject)->getUserPointer();
    };
    pairCache->BeginBatch(gone, dispatcher.get());
    for (Retired& r : retired) {
        if (btRigidBody* body = btRigidBody::upcast(r.object.get()))
            world->removeRigidBody(body);
        else
            world->removeCollisionObject(r.object.get());
    }
    pairCache->EndBatch();
    // Objects and shapes may be freed only now, when the world no longer refers to them.
    retired.clear();
}

void BulletPhysicsWorld::Impl::CompactBodies() {
    if (bodyHoles == 0) return;
    std::erase(bodies, nullptr);
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->bodySlot = i;
    bodyHoles = 0;
}

// Unhooks the actor from each place that holds a raw pointer to it before freeing it. Joints go
// before Retire, while their bodies still exist.
void BulletPhysicsWorld::Impl::DestroyActor(PhysicsActor* a) {
    if (!a) return;
    ++revision;
    if (a->kind == Kind::Body) RemoveJointsOf(*a);  // joints hold bodies only
    Retire(*a);
    if (a->kind == Kind::Body) {
        if (a->pendingListed) std::erase(pendingBodies, a);
        if (a->kinematicMoved) std::erase(movedKinematic, a);
        if (a->bodySlot < bodies.size() && bodies[a->bodySlot] == a) {
            bodies[a->bodySlot] = nullptr;
            ++bodyHoles;
        }
        // Colliders that were parts must forget the actor, or Resolve would later read a freed
        // one.
        for (auto& p : a->parts)
            if (p.collider->actor == a) p.collider->actor = nullptr;
    }
    if (auto it = byOwner.find(a->owner); it != byOwner.end()) {
        std::erase(it->second, a);
        if (it->second.empty()) byOwner.erase(it);
    }
    if (a->slot < actors.size() && actors[a->slot].get() == a) {
        // This frees the actor, so a must not be touched afterwards. The null slot leaves other
        // actors' slot numbers valid until compaction.
        actors[a->slot].reset();
        ++actorHoles;
    }
}

// Walks from the collider's own object upwards and returns the nearest rigidbody that has an
// actor; one without an actor is passed over.
Rigidbody* BulletPhysicsWorld::Impl::FindBody(const Collider& c) const {
    for (Transform* t = &c.transform(); t; t = t->parent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->actor) return rb;
    }
    return nullptr;
}

// A part only leaves its body's compound, which is then due for a rebuild. A collider with its own
// actor takes that actor down with it.
void BulletPhysicsWorld::Impl::Detach(Collider& c) {
    PhysicsActor* a = c.actor;
    if (!a) return;
    c.actor = nullptr;
    if (a->kind == Kind::Body) {
        auto& parts = a->parts;
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const PhysicsActor::Part& p) { return p.collider == &c; }),
                    parts.end());
        MarkDirty(*a);
    } else {
        DestroyActor(a);
    }
}

// Puts a collider where it belongs: a part of its body's compound, or an actor of its own.
void BulletPhysicsWorld::Impl::Resolve(Collider& c) {
    Rigidbody* rb = FindBody(c);
    // Triggers and concave colliders are kept out of the compound even under a body; they get
    // their own actor, which merely follows it.
    bool part = rb && !c.isTrigger() && c.IsConvex();
    if (part) {
        if (c.actor == rb->actor) return;
        Detach(c);
        PhysicsActor* body = rb->actor;
        PhysicsActor::Part p{&c, c.physicsOrder, Vector3(0.0f), Quaternion(1, 0, 0, 0),
                             Vector3(1.0f)};
        // Parts stay sorted by physicsOrder, whatever order the colliders were attached in. The
        // order counts: it sets the child indices, and the first part supplies the body's friction
        // and bounciness.
        auto pos =
            std::upper_bound(body->parts.begin(), body->parts.end(), p.order,
                             [](uint64_t o, const PhysicsActor::Part& q) { return o < q.order; });
        body->parts.insert(pos, p);
        MarkDirty(*body);
        c.actor = body;
        return;
    }
    Kind want = c.isTrigger() ? Kind::Trigger : Kind::Static;
    // The actor already fits, so only the followed body is refreshed; 0 stands for none.
    if (c.actor && c.actor->kind == want && c.actor->collider == &c) {
        c.actor->followBody = rb ? rb->actor->id : 0;
        return;
    }
    // The old attachment goes first, since a collider points at a single actor.
    Detach(c);
    PhysicsActor* a = NewActor(want, &c.gameObject());
    a->collider = &c;
    a->followBody = rb ? rb->actor->id : 0;
    c.actor = a;
}

void BulletPhysicsWorld::Impl::ResolveAgainUnder(Transform& root) {
    // Colliders without an actor are either out of the world or on the list already.
    for (Collider* c : root.gameObject().GetComponents<Collider>())
        if (c->actor) unresolved.push_back(c);
    for (Transform* child : root.children()) ResolveAgainUnder(*child);
}

void BulletPhysicsWorld::Impl::ResolveAttachments() {
    std::vector<Collider*> list;
    // Swapping gives the loop a list that nothing appends to; colliders queued meanwhile wait for
    // the next call.
    list.swap(unresolved);
    for (Collider* c : list) Resolve(*c);
}

// Order matters: retired objects leave first, holes in bodies are closed, and colliders are
// attached before the due actors are handled, so a new body is built once with its parts. Joints
// come last because they need built bodies.
void BulletPhysicsWorld::Impl::Sync() {
    FlushRetired();
    CompactBodies();
    // What this sync builds enters the broadphase together (a road in one pass).
    broadphase->BeginBulk();
    ResolveAttachments();
    // Building may resolve colliders anew, which can add actors: those come next.
    for (TakeDue(); !due.empty(); TakeDue()) {
        for (PhysicsActor* a : due) {
            // A layer change alters which pairs are allowed, so the object is rebuilt to have them
            // filtered afresh.
            if (a->owner->layer() != a->layer) a->dirty = true;
            if (a->dirty)
                Build(*a);
            else
                SyncPose(*a);
        }
    }
    // SyncPose may have queued colliders that moved under another body. This second round only
    // builds dirty actors, and building queues no colliders, so it cannot feed itself.
    if (!unresolved.empty()) {
        ResolveAttachments();
        for (TakeDue(); !due.empty(); TakeDue())
            for (PhysicsActor* a : due)
                if (a->dirty) Build(*a);
    }
    broadphase->EndBulk();
    SyncJoints();
}

// Reads a.scale, so the builders must set that first. A centre of (0,1,0) at scale 2 with no
// rotation lands 2 units above the object.
btTransform BulletPhysicsWorld::Impl::SinglePose(const PhysicsActor& a) const {
    const Transform& t = a.owner->transform();
    Quaternion r = t.rotation();
    Vector3 offset = a.kind == Kind::Sensor ? a.sensor->center() : a.collider->center();
    return ToBt(t.position() + r * (offset * a.scale), r);
}

void BulletPhysicsWorld::Impl::Build(PhysicsActor& a) {
    a.dirty = false;
    a.layer = a.owner->layer();
    // The generation tells joints that the Bullet object they were built on has been replaced.
    ++a.generation;
    ++revision;
    switch (a.kind) {
        case Kind::Body:
            BuildBody(a);
            break;
        case Kind::Sensor:
            BuildSensor(a);
            break;
        default:
            BuildSingle(a);
            break;
    }
    // Recorded after building, so that SyncPose does not treat the pose just used as a new change.
    a.version = a.owner->transform().version();
}

void BulletPhysicsWorld::Impl::BuildSingle(PhysicsActor& a) {
    // The object leaves the world and is freed before its shape is replaced, because it holds a
    // raw pointer to that shape.
    RemoveFromWorld(a);
    Collider& c = *a.collider;
    a.scale = c.transform().lossyScale();
    a.object.reset();
    a.shape = MakeBulletShape(c.Shape(MaxAbs(a.scale)));
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(a.shape.get());
    obj->setUserPointer(&a);
    obj->setWorldTransform(SinglePose(a));
    obj->setFriction(c.friction());
    obj->setRestitution(c.bounciness());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (a.kind == Kind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    a.object = std::move(obj);
    // A collider that does not move goes straight into the broadphase's fixed tree. Triggers
    // stay awake, so Bullet refits their bounds on the next step anyway.
    if (a.kind == Kind::Static && a.followBody == 0) broadphase->SettleNext();
    world->addCollisionObject(a.object.get(), btBroadphaseProxy::StaticFilter,
                              btBroadphaseProxy::AllFilter);
    // Solid statics rest; triggers stay awake so that they see sleeping bodies too.
    if (a.kind == Kind::Static) a.object->setActivationState(ISLAND_SLEEPING);
    a.inWorld = true;
}

// A sensor is a ghost sphere: it gathers overlapping pairs in the broadphase but has no contact
// response.
void BulletPhysicsWorld::Impl::BuildSensor(PhysicsActor& a) {
    RemoveFromWorld(a);
    RangeSensor& s = *a.sensor;
    a.scale = s.transform().lossyScale();
    Vector3 sc = MaxAbs(a.scale);
    // A sphere cannot stretch, so the largest axis scale counts: range 5 at scale (1,2,1) gives
    // radius 10. The lower bound keeps the radius above zero.
    float r = std::max(1e-3f, s.range() * std::max({sc.x, sc.y, sc.z}));
    a.object.reset();
    a.shape = std::make_unique<btSphereShape>(r);
    auto ghost = std::make_unique<btPairCachingGhostObject>();
    ghost->setCollisionShape(a.shape.get());
    ghost->setUserPointer(&a);
    ghost->setWorldTransform(SinglePose(a));
    ghost->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
    a.ghost = ghost.get();
    a.object = std::move(ghost);
    world->addCollisionObject(a.object.get(), btBroadphaseProxy::SensorTrigger,
                              btBroadphaseProxy::AllFilter);
    a.object->setActivationState(ISLAND_SLEEPING);
    a.inWorld = true;
    // Results gathered with the old ghost no longer apply.
    a.pairsValid = false;
    a.cacheStep = -1;
}

// Replaces the btRigidBody as a whole, gathering the parts into a compound centred on the centre
// of mass. Motion is read from the old body first and handed to the new one, so changing a
// collider does not stop a moving object.
void BulletPhysicsWorld::Impl::BuildBody(PhysicsActor& a) {
    Rigidbody& rb = *a.body;
    Transform& t = rb.transform();
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    int activation = ACTIVE_TAG;
    if (a.rigid) {
        linear = a.rigid->getLinearVelocity();
        angular = a.rigid->getAngularVelocity();
        activation = a.rigid->getActivationState();
    }
    // Constraints refer to the old rigid body, so they go before it is freed; SyncJoints builds
    // them again.
    RemoveJointsOf(a);
    RemoveFromWorld(a);
    a.object.reset();
    a.rigid = nullptr;

    const Vector3 pos = t.position();
    const Quaternion rot = t.rotation();
    const Quaternion inv = glm::conjugate(rot);
    a.scale = t.lossyScale();
    // The first argument turns on a bounding tree over the children, used here only above 8 parts.
    auto compound = std::make_unique<btCompoundShape>(a.parts.size() > 8, int(a.parts.size()));
    a.childShapes.clear();
    std::vector<btTransform> locals;
    float totalVolume = 0.0f;
    Vector3 centroid(0.0f);
    for (auto& p : a.parts) {
        const Transform& pt = p.collider->transform();
        // The relative pose and scale are stored on the part so that PartsMoved can later tell
        // whether the compound is out of date.
        p.relPosition = inv * (pt.position() - pos);
        p.relRotation = glm::normalize(inv * pt.rotation());
        p.scale = pt.lossyScale();
        Vector3 c = p.relPosition + p.relRotation * (p.collider->center() * p.scale);
        a.childShapes.push_back(MakeBulletShape(p.collider->Shape(MaxAbs(p.scale))));
        locals.push_back(ToBt(c, p.relRotation));
        float v = p.collider->Volume(MaxAbs(p.scale));
        totalVolume += v;
        // Sums the centres weighted by volume: volume 1 at x = 0 and volume 3 at x = 4 give 12 / 4
        // = 3.
        centroid += v * c;
    }
    if (rb.hasExplicitCenterOfMass())
        a.com = rb.explicitCenterOfMass();
    else
        a.com = totalVolume > 0.0f ? centroid / totalVolume : Vector3(0.0f);
    for (size_t i = 0; i < locals.size(); ++i) {
        btTransform local = locals[i];
        // The compound's origin has to be the centre of mass, so each child shifts back by com,
        // and the body's start pose is moved forward by the same amount.
        local.setOrigin(local.getOrigin() - ToBt(a.com));
        compound->addChildShape(local, a.childShapes[i].get());
    }
    a.shape = std::move(compound);

    const bool kinematic = rb.isKinematic();
    // Bullet takes zero mass to mean a body that forces do not move. For dynamic bodies the floor
    // keeps a zero mass from turning them into that.
    const float mass = kinematic ? 0.0f : std::max(rb.mass(), 1e-6f);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        if (a.parts.empty())
            inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a ball of radius 0.5
        else
            a.shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, a.shape.get(), inertia);
    info.m_startWorldTransform = ToBt(pos + rot * a.com, rot);
    // The compound has one friction and one bounciness for all its parts, taken from the first.
    if (!a.parts.empty()) {
        info.m_friction = a.parts.front().collider->friction();
        info.m_restitution = a.parts.front().collider->bounciness();
    }
    info.m_linearSleepingThreshold = 0.1f;
    info.m_angularSleepingThreshold = 0.1f;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(&a);
    if (kinematic)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!rb.useGravity()) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    a.rigid = body.get();
    a.object = std::move(body);
    world->addRigidBody(a.rigid);
    a.inWorld = true;
    // Runs after the body is added, because adding it to the world sets its gravity to the world's
    // own.
    ApplyBodyProperties(a);
    if (!kinematic) {
        a.rigid->setLinearVelocity(linear);
        a.rigid->setAngularVelocity(angular);
    }
    // Velocities set by the game before this build override those carried over from the old body.
    auto& pend = rb.pending;
    if (pend.hasVelocity) a.rigid->setLinearVelocity(ToBt(pend.velocity));
    if (pend.hasAngularVelocity) a.rigid->setAngularVelocity(ToBt(pend.angularVelocity));
    pend.hasVelocity = pend.hasAngularVelocity = false;
    // Only this state is carried over; a body that was asleep comes back awake, as its shape may
    // have changed.
    if (activation == DISABLE_DEACTIVATION) a.rigid->setActivationState(DISABLE_DEACTIVATION);
}

// Pushes the rigidbody's settings onto the existing Bullet body without rebuilding it. It does
// nothing before the body is built, as BuildBody calls it again.
void BulletPhysicsWorld::Impl::ApplyBodyProperties(PhysicsActor& a) {
    if (!a.rigid) return;
    Rigidbody& rb = *a.body;
    btRigidBody& body = *a.rigid;
    const float h = self.fixedStep();
    body.setDamping(BulletDamping(rb.drag(), h), BulletDamping(rb.angularDrag(), h));
    if (rb.useGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(world->getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    int f = rb.constraints();
    // A factor of 0 cancels motion along a frozen axis, and 1 leaves it alone.
    auto free = [&](int flag) { return (f & flag) ? 0.0f : 1.0f; };
    body.setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                   free(RigidbodyConstraints::FreezePositionY),
                                   free(RigidbodyConstraints::FreezePositionZ)));
    body.setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                    free(RigidbodyConstraints::FreezeRotationY),
                                    free(RigidbodyConstraints::FreezeRotationZ)));
    if (!rb.isKinematic()) {
        btVector3 inertia(0, 0, 0);
        const float mass = std::max(rb.mass(), 1e-6f);
        if (a.parts.empty())
            inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        else
            a.shape->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
    }
    if (rb.continuousCollision()) {
        btVector3 mn, mx;
        a.shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 ext = mx - mn;
        // Bounds of 1 x 1 x 0.2 give smallest 0.2: swept tests start once a step moves the body
        // more than 0.1, using a sphere of radius 0.08 that fits inside it.
        float smallest = std::max(0.01f, float(std::min({ext.x(), ext.y(), ext.z()})));
        body.setCcdMotionThreshold(0.5f * smallest);
        body.setCcdSweptSphereRadius(0.4f * smallest);
    } else {
        // A threshold of zero switches Bullet's swept test off.
        body.setCcdMotionThreshold(0.0f);
    }
}

// Compares each part's current pose and scale relative to the body with what BuildBody stored.
// Tolerances absorb rounding, so moving the whole body does not force a rebuild.
bool BulletPhysicsWorld::Impl::PartsMoved(const PhysicsActor& a) const {
    const Transform& t = a.owner->transform();
    bool lookedUp = false;
    Vector3 pos(0.0f);
    Quaternion inv(1, 0, 0, 0);
    for (const auto& p : a.parts) {
        const Transform& pt = p.collider->transform();
        // A collider on the body's own object cannot move relative to it; its scale is checked by
        // the caller.
        if (&pt == &t) continue;
        if (!lookedUp) {
            pos = t.position();
            inv = glm::conjugate(t.rotation());
            lookedUp = true;
        }
        Vector3 rp = inv * (pt.position() - pos);
        Quaternion rr = glm::normalize(inv * pt.rotation());
        // The absolute value is needed because q and -q are the same rotation. The limit
        // corresponds to a turn of roughly 0.16 degrees.
        if (glm::length(rp - p.relPosition) > 1e-4f ||
            std::abs(glm::dot(rr, p.relRotation)) < 0.999999f ||
            glm::length(pt.lossyScale() - p.scale) > 1e-5f)
            return true;
    }
    return false;
}

void BulletPhysicsWorld::Impl::SyncPose(PhysicsActor& a) {
    Transform& t = a.owner->transform();
    // An equal version means that the pose was already taken in, either by a build or by the
    // world's own write.
    if (t.version() == a.version) return;
    if (a.kind == Kind::Body) {
        for (const auto& p : a.parts)
            if (FindBody(*p.collider) != a.body) unresolved.push_back(p.collider);
        // Scale is baked into the shapes, so a change in scale needs a rebuild, as does a part
        // that shifted within the body.
        if (PartsMoved(a) || glm::length(t.lossyScale() - a.scale) > 1e-5f) {
            Build(a);
            return;
        }
        a.version = t.version();
        btTransform pose = ToBt(t.position() + t.rotation() * a.com, t.rotation());
        if (a.rigid->isKinematicObject()) {
            // Follow: Bullet derives the velocity from the previous pose, so what lies on the
            // body is carried along.
            a.rigid->setWorldTransform(pose);
        } else {
            a.rigid->setCenterOfMassTransform(pose);
        }
        // Waking the body lets it react to its new place, and the bounds are refitted at once
        // because queries may come before the next step.
        a.rigid->activate(true);
        world->updateSingleAabb(a.rigid);
        return;
    }
    a.version = t.version();
    if (glm::length(t.lossyScale() - a.scale) > 1e-5f) {
        Build(a);
        return;
    }
    if (a.collider) unresolved.push_back(a.collider);  // it may have moved under a body
    // Statics and sensors sleep, so the step will not refit their bounds; moving the object and
    // updating them by hand belong together.
    a.object->setWorldTransform(SinglePose(a));
    world->updateSingleAabb(a.object.get());
    if (a.kind == Kind::Sensor) {
        a.pairsValid = false;
        a.cacheStep = -1;
    }
}

Collider* BulletPhysicsWorld::Impl::PartCollider(const PhysicsActor& a, int childIndex) const {
    if (a.kind != Kind::Body) return a.collider;
    // BuildBody adds children in the order of parts, so a child index selects the matching
    // collider. An index out of range falls back to the first part, and a body without parts gives
    // null.
    if (childIndex >= 0 && childIndex < int(a.parts.size())) return a.parts[childIndex].collider;
    return a.parts.empty() ? nullptr : a.parts.front().collider;
}

}  // namespace rh
