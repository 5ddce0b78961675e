/*
 * Declares the physics world that the engine drives through the PhysicsWorld interface. Around
 * each fixed step, BeforeFixedStep brings Bullet up to date with the components, FixedStep
 * simulates and AfterFixedStep delivers the trigger entries that were gathered. Most overrides are
 * private and so are reached through the base class, while the simulation's state sits behind
 * Impl, which keeps Bullet's headers out of this one.
 */
#pragma once
#include <memory>

#include "platform/physics/PhysicsWorld.h"

namespace rh {

// The physics world simulated by Bullet, stepped once per engine fixed step. Deterministic: the
// same inputs in the same order give the same state bit for bit (one thread, bodies added in
// component order, a fresh Bullet world per scene).
class BulletPhysicsWorld final : public PhysicsWorld {
public:
    BulletPhysicsWorld();
    // Must be defined where Impl is complete, since impl_ deletes it.
    ~BulletPhysicsWorld() override;

    void BeforeFixedStep() override;
    void FixedStep(float h) override;
    void AfterFixedStep() override;
    void OnSceneUnload() override;

    // Runs the same sync as BeforeFixedStep, for use between steps.
    void SyncTransforms() override;
    // QuerySensor compares this counter with the one stored beside its cached answer and reuses
    // the answer only if they are equal.
    uint64_t geometryRevision() const override;

    // The depth of the broadphase's deeper tree (rays and inserts walk it).
    int broadphaseDepth() const;

    // Public so that query helpers outside the class can name it.
    struct Impl;

private:
    void GravityChanged() override;
    void LayerRulesChanged() override;

    bool CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 RaycastHit& out, bool hitTriggers, const Rigidbody* ignore) override;
    std::vector<Collider*> FindOverlaps(const Vector3& center, float radius, int layerMask,
                                        bool hitTriggers) override;

    void Add(Collider& c) override;
    void Remove(Collider& c) override;
    void Changed(Collider& c) override;
    void Add(Rigidbody& b) override;
    void Remove(Rigidbody& b) override;
    void Changed(Rigidbody& b) override;
    void Add(WheelCollider& w) override;
    void Remove(WheelCollider& w) override;
    void Add(RangeSensor& s) override;
    void Remove(RangeSensor& s) override;
    void Changed(RangeSensor& s) override;
    void Add(HingeJoint& j) override;
    void Remove(HingeJoint& j) override;
    void Changed(HingeJoint& j) override;

    bool BodySimulated(const Rigidbody& b) const override;
    void BodyPending(Rigidbody& b) override;
    void ApplyBodyProperties(Rigidbody& b) override;
    // Does nothing while the body is unbuilt or dirty, as it is then built from its transform.
    void TeleportBody(Rigidbody& b, const Vector3& position, const Quaternion& rotation) override;
    Vector3 BodyVelocity(const Rigidbody& b) const override;
    Vector3 BodyAngularVelocity(const Rigidbody& b) const override;
    void SetBodyVelocity(Rigidbody& b, const Vector3& v) override;
    void SetBodyAngularVelocity(Rigidbody& b, const Vector3& w) override;
    Vector3 BodyPointVelocity(const Rigidbody& b, const Vector3& worldPoint) const override;
    // Returns false and leaves `out` alone while the actor is missing or dirty.
    bool BodyCenterOfMass(const Rigidbody& b, Vector3& out) const override;
    Vector3 BodyCenterOfMassPosition(const Rigidbody& b) const override;
    void ApplyImpulse(Rigidbody& b, const Vector3& impulse) override;
    void ApplyTorqueImpulse(Rigidbody& b, const Vector3& impulse) override;
    void ApplyForceAtPoint(Rigidbody& b, const Vector3& force, const Vector3& worldPoint) override;
    Vector3 TorqueForAngularAcceleration(const Rigidbody& b,
                                         const Vector3& acceleration) const override;
    float EffectiveMass(const Rigidbody& b, const Vector3& worldPoint,
                        const Vector3& dir) const override;
    void WakeBody(Rigidbody& b) override;
    void SleepBody(Rigidbody& b) override;
    bool BodySleeping(const Rigidbody& b) const override;
    void KeepBodyAwake(Rigidbody& b) override;

    // Replaces the contents of `out` with distances and colliders, nearest first.
    void QuerySensor(RangeSensor& s, std::vector<std::pair<float, Collider*>>& out) override;
    float HingeAngle(const HingeJoint& j) const override;
    float HingeVelocity(const HingeJoint& j) const override;

    std::unique_ptr<Impl> impl_;
};

}  // namespace rh
