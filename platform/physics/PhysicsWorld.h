#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/core/Math.h"
#include "platform/physics/RaycastHit.h"

namespace rh {

class Collider;
class Engine;
class HingeJoint;
class RangeSensor;
class Rigidbody;
class WheelCollider;
template <class C>
class WorldMembership;

// The engine's physics facility: what the game and the physics components ask of the world.
// It keeps the rules every world shares (gravity, the layer matrix, the fixed step, the step
// count); a simulation behind it (Bullet's, or a stand-in for runs that need none) does the rest.
// Per step: transform writes by the game are taken in (BeforeFixedStep), then game forces and
// wheel forces are applied and the world steps once by the fixed step (FixedStep), dynamic
// bodies write their poses back, and trigger entries found in the step are delivered
// (AfterFixedStep).
class PhysicsWorld : public EngineSystem {
public:
    static constexpr int AllLayers = -1;

    PhysicsWorld();
    ~PhysicsWorld() override;

    void Attach(Engine& engine) override;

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
                 RaycastHit& out, bool hitTriggers = false, const Rigidbody* ignore = nullptr) {
        return CastRay(origin, direction, maxDistance, layerMask, out, hitTriggers, ignore);
    }
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                 int layerMask = AllLayers);
    // Colliders overlapping a sphere, in the order they were added to the world.
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                         int layerMask = AllLayers, bool hitTriggers = false) {
        return FindOverlaps(center, radius, layerMask, hitTriggers);
    }
    // Takes in pending adds, removals and transform writes now, so a query in the same frame
    // sees them (the step does this by itself).
    virtual void SyncTransforms() = 0;

    int64_t stepCount() const { return stepCount_; }
    // Changes whenever a collider is added, rebuilt or removed (not when one merely moves).
    virtual uint64_t geometryRevision() const = 0;
    float fixedStep() const { return fixedStep_; }

    // The engine, once attached (worlds may also run alone in tools).
    Engine* engineOrNull() const;

protected:
    bool LayersCollide(int a, int b) const { return ((collideMask_[a] >> b) & 1u) != 0; }
    void SetFixedStep(float h) { fixedStep_ = h; }
    void CountStep() { ++stepCount_; }
    virtual void GravityChanged() {}
    // Pairs were filtered by the old rules when they formed.
    virtual void LayerRulesChanged() {}

private:
    // The engine's side, for the physics components only.
    friend class Collider;
    friend class HingeJoint;
    friend class RangeSensor;
    friend class Rigidbody;
    friend class WheelCollider;
    template <class C>
    friend class WorldMembership;

    virtual bool CastRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                         int layerMask, RaycastHit& out, bool hitTriggers,
                         const Rigidbody* ignore) = 0;
    virtual std::vector<Collider*> FindOverlaps(const Vector3& center, float radius, int layerMask,
                                                bool hitTriggers) = 0;

    // Components register while enabled.
    virtual void Add(Collider& c) = 0;
    virtual void Remove(Collider& c) = 0;
    virtual void Changed(Collider& c) = 0;
    virtual void Add(Rigidbody& b) = 0;
    virtual void Remove(Rigidbody& b) = 0;
    virtual void Changed(Rigidbody& b) = 0;  // kinematic flag or anything else needing a rebuild
    virtual void Add(WheelCollider& w) = 0;
    virtual void Remove(WheelCollider& w) = 0;
    virtual void Add(RangeSensor& s) = 0;
    virtual void Remove(RangeSensor& s) = 0;
    virtual void Changed(RangeSensor& s) = 0;
    virtual void Add(HingeJoint& j) = 0;
    virtual void Remove(HingeJoint& j) = 0;
    virtual void Changed(HingeJoint& j) = 0;

    // A body's state in the simulation. Until the world has built a body (or when the world
    // simulates nothing) BodySimulated is false and the body keeps its own pending values.
    virtual bool BodySimulated(const Rigidbody& b) const = 0;
    // The body has a move, a force or a torque for the next step.
    virtual void BodyPending(Rigidbody& b) = 0;
    virtual void ApplyBodyProperties(Rigidbody& b) = 0;
    // Pushes a body's pose write (teleport) into the simulation at once.
    virtual void TeleportBody(Rigidbody& b, const Vector3& position,
                              const Quaternion& rotation) = 0;
    virtual Vector3 BodyVelocity(const Rigidbody& b) const = 0;
    virtual Vector3 BodyAngularVelocity(const Rigidbody& b) const = 0;
    // Both wake the body.
    virtual void SetBodyVelocity(Rigidbody& b, const Vector3& v) = 0;
    virtual void SetBodyAngularVelocity(Rigidbody& b, const Vector3& w) = 0;
    virtual Vector3 BodyPointVelocity(const Rigidbody& b, const Vector3& worldPoint) const = 0;
    // The centre of mass the world built the body with (body frame), when built.
    virtual bool BodyCenterOfMass(const Rigidbody& b, Vector3& out) const = 0;
    // Where the simulation holds the centre of mass now (world frame).
    virtual Vector3 BodyCenterOfMassPosition(const Rigidbody& b) const = 0;
    // Both wake the body.
    virtual void ApplyImpulse(Rigidbody& b, const Vector3& impulse) = 0;
    virtual void ApplyTorqueImpulse(Rigidbody& b, const Vector3& impulse) = 0;
    // Acts in the coming step; does not wake the body.
    virtual void ApplyForceAtPoint(Rigidbody& b, const Vector3& force,
                                   const Vector3& worldPoint) = 0;
    // The torque that gives the body an angular acceleration (world axes).
    virtual Vector3 TorqueForAngularAcceleration(const Rigidbody& b,
                                                 const Vector3& acceleration) const = 0;
    // The mass the body shows to a push along `dir` at `worldPoint`.
    virtual float EffectiveMass(const Rigidbody& b, const Vector3& worldPoint,
                                const Vector3& dir) const = 0;
    virtual void WakeBody(Rigidbody& b) = 0;
    virtual void SleepBody(Rigidbody& b) = 0;
    virtual bool BodySleeping(const Rigidbody& b) const = 0;
    // A body on wheels never falls asleep: its wheel forces would be lost.
    virtual void KeepBodyAwake(Rigidbody& b) = 0;

    // Sensor queries (see RangeSensor): (distance, collider), nearest first.
    virtual void QuerySensor(RangeSensor& s, std::vector<std::pair<float, Collider*>>& out) = 0;
    // A hinge's angle (degrees) and its speed (degrees per second); 0 while not built.
    virtual float HingeAngle(const HingeJoint& j) const = 0;
    virtual float HingeVelocity(const HingeJoint& j) const = 0;

    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<uint32_t, 32> collideMask_;
    int64_t stepCount_ = 0;
    float fixedStep_ = 0.02f;
    bool attached_ = false;
};

}  // namespace rh
