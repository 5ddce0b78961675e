#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/core/Math.h"
#include "platform/physics/RaycastHit.h"

class btDiscreteDynamicsWorld;

namespace rh {

class Collider;
class Engine;
class HingeJoint;
class RangeSensor;
class Rigidbody;
class WheelCollider;
struct PhysicsActor;

// The Bullet world, stepped once per engine fixed step. Per step: transform writes by the game are
// taken in (BeforeFixedStep), then game forces and wheel forces are applied and Bullet steps once
// by the fixed step (FixedStep), dynamic bodies write their poses back, and trigger entries found
// in the step are delivered (AfterFixedStep). Deterministic: the same inputs in the same order
// give the same state bit for bit (one thread, bodies added in component order).
class PhysicsWorld : public EngineSystem {
public:
    static constexpr int AllLayers = -1;

    PhysicsWorld();
    ~PhysicsWorld() override;

    void Attach(Engine& engine) override;
    void BeforeFixedStep() override;
    void FixedStep(float h) override;
    void AfterFixedStep() override;
    void OnSceneUnload() override;

    Vector3 gravity() const { return gravity_; }
    void SetGravity(const Vector3& g);

    // Layer collision matrix (layers 0..31); everything collides with everything by default.
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    // Bit i set: `layer` collides with layer i.
    uint32_t LayerCollisionMask(int layer) const;

    // The nearest hit along the ray within maxDistance, against colliders on layers in layerMask
    // (bit i = layer i). Triggers only when hitTriggers. `ignore`: a body whose colliders are
    // skipped (a car testing the ground under itself).
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 RaycastHit& out, bool hitTriggers = false, const Rigidbody* ignore = nullptr);
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                 int layerMask = AllLayers);
    // Colliders overlapping a sphere, in the order they were added to the world.
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                         int layerMask = AllLayers, bool hitTriggers = false);
    // Takes in pending adds, removals and transform writes now, so a query in the same frame
    // sees them (the step does this by itself).
    void SyncTransforms();

    int64_t stepCount() const { return stepCount_; }
    // Changes whenever a collider is added, rebuilt or removed (not when one merely moves).
    uint64_t geometryRevision() const;

    // Engine-internal: components register while enabled.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Changed(Collider& c);
    void Add(Rigidbody& b);
    void Remove(Rigidbody& b);
    void Changed(Rigidbody& b);  // kinematic flag or anything else needing a rebuild
    void ApplyBodyProperties(Rigidbody& b);
    void Add(WheelCollider& w);
    void Remove(WheelCollider& w);
    void Add(RangeSensor& s);
    void Remove(RangeSensor& s);
    void Changed(RangeSensor& s);
    void Add(HingeJoint& j);
    void Remove(HingeJoint& j);
    void Changed(HingeJoint& j);
    // Sensor queries (see RangeSensor).
    void QuerySensor(RangeSensor& s, std::vector<std::pair<float, Collider*>>& out);
    // Pushes a body's pose write (teleport) into Bullet at once.
    void TeleportBody(Rigidbody& b, const Vector3& position, const Quaternion& rotation);
    btDiscreteDynamicsWorld* bulletWorld();
    float fixedStep() const { return fixedStep_; }

    struct Impl;

    // The engine, once attached (worlds may also run alone in tools).
    Engine* engineOrNull() const;

private:
    // Before impl_: the Bullet world is made from them.
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    int64_t stepCount_ = 0;
    float fixedStep_ = 0.02f;
    bool attached_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rh
