#pragma once
// The Bullet objects behind BulletPhysicsWorld and the bookkeeping of components.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/physics/bullet/BatchPairCache.h"
#include "platform/physics/bullet/BulletPhysicsWorld.h"
#include "platform/physics/bullet/PhysicsActor.h"
#include "platform/physics/bullet/SettlingBroadphase.h"

namespace rh {

class Engine;

struct BulletPhysicsWorld::Impl {
    explicit Impl(BulletPhysicsWorld& self);
    ~Impl();

    // Bullet world life.
    void CreateBulletWorld();
    void DestroyBulletWorld();

    // Filtering.
    static PhysicsActor* ActorOf(const btCollisionObject* o) {
        return o ? static_cast<PhysicsActor*>(o->getUserPointer()) : nullptr;
    }
    bool LayersCollide(int a, int b) const { return self.LayersCollide(a, b); }
    bool PairAllowed(const PhysicsActor& a, const PhysicsActor& b) const;
    bool SensorMayDetect(const PhysicsActor& sensor, const PhysicsActor& other) const;

    // Bookkeeping.
    PhysicsActor* NewActor(PhysicsActor::Kind kind, GameObject* owner);
    void DestroyActor(PhysicsActor* a);
    void RemoveFromWorld(PhysicsActor& a);
    // Takes an actor's Bullet object out of the world at the next flush (queries skip it until
    // then), so that removals of a frame, a scene or a teardown go in one pass.
    void Retire(PhysicsActor& a);
    void FlushRetired();
    void CompactBodies();
    Rigidbody* FindBody(const Collider& c) const;
    void Resolve(Collider& c);
    void Detach(Collider& c);
    void ResolveAttachments();
    // A body that comes or goes changes what the colliders below it belong to, and no others.
    void ResolveAgainUnder(Transform& root);

    // Sync and build.
    void MarkDirty(PhysicsActor& a);
    void CompactActors();
    PhysicsActor* ActorById(uint64_t id) const;
    void ActorsOf(const GameObject& go, std::vector<PhysicsActor*>& out) const;
    void TakeDue();
    void Sync();
    void Build(PhysicsActor& a);
    void BuildSingle(PhysicsActor& a);
    void BuildBody(PhysicsActor& a);
    void BuildSensor(PhysicsActor& a);
    void SyncPose(PhysicsActor& a);
    bool PartsMoved(const PhysicsActor& a) const;
    btTransform SinglePose(const PhysicsActor& a) const;
    void ApplyBodyProperties(PhysicsActor& a);
    void SyncJoints();
    // Broadphase shape (BulletBroadphase.cpp).
    int BroadphaseDepth() const;
    void BuildJoint(HingeJoint& j);
    void RemoveJoint(HingeJoint& j);
    void RemoveJointsOf(const PhysicsActor& a);

    // Step.
    void ListPending(PhysicsActor& a);
    void ApplyPending(float h);
    void SimulateWheels(float h);
    void ApplyJointSprings();
    void WriteBack();
    void WriteBackPose(PhysicsActor& a);
    void CollectTriggerEntries();
    void DeliverTriggerEntries();

    Collider* PartCollider(const PhysicsActor& a, int childIndex) const;

    BulletPhysicsWorld& self;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<BatchPairCache> pairCache;  // the broadphase's; outlives it
    std::unique_ptr<SettlingBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btGhostPairCallback> ghostCallback;
    std::unique_ptr<btOverlapFilterCallback> filter;

    uint64_t nextActorId = 1;
    uint64_t nextColliderOrder = 1;
    // In id order; a removed actor leaves a hole until the next sync.
    std::vector<std::unique_ptr<PhysicsActor>> actors;
    size_t actorHoles = 0;
    std::vector<PhysicsActor*> bodies;  // the Body actors, in id order; holes until a sync
    size_t bodyHoles = 0;
    struct Retired {
        std::unique_ptr<btCollisionObject> object;
        std::unique_ptr<btCollisionShape> shape;
        std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    };
    std::vector<Retired> retired;
    // In registration order (by physicsOrder); a removed one leaves a hole.
    std::vector<std::pair<uint64_t, Collider*>> colliders;
    size_t colliderHoles = 0;
    // A sync visits only what changed: the actors of transforms that changed since the last
    // one (every actor's object is watched), and actors marked dirty.
    std::vector<Ref<Transform>> changed;
    std::vector<Ref<Transform>> watched;
    std::unordered_map<const GameObject*, std::vector<PhysicsActor*>> byOwner;
    std::vector<uint64_t> dirtyIds;
    std::vector<PhysicsActor*> due;
    std::vector<Collider*> unresolved;
    // A step looks only at what moves: the bodies with a move, force or torque to apply, the
    // kinematic bodies those moves took somewhere, and the dynamic bodies in the world (the
    // island manager's list, refreshed every step).
    std::vector<PhysicsActor*> pendingBodies;
    std::vector<PhysicsActor*> movedKinematic;
    std::vector<btRigidBody*> dynamicBodies;
    std::vector<WheelCollider*> wheels;
    std::vector<RangeSensor*> sensors;
    std::vector<HingeJoint*> joints;
    float dampingStep = 0.0f;
    // Bumped whenever an actor is built or removed: cached sensor answers are stale then.
    uint64_t revision = 0;

    // Trigger overlaps of the last step: (trigger actor id, other actor id), sorted.
    std::vector<std::pair<uint64_t, uint64_t>> overlaps;
    struct Entry {
        Ref<Collider> trigger;
        Ref<Collider> other;
        Ref<GameObject> otherObject;
    };
    std::vector<Entry> entries;
    bool warnedMissingWorld = false;
};

}  // namespace rh
