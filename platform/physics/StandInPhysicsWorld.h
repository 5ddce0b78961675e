#pragma once
#include "platform/physics/PhysicsWorld.h"

namespace rh {

// A physics world that simulates nothing, for runs that need no physics (menus, panels, the
// preferences store): components join and leave as ever, bodies stay where the game puts them,
// casts and sensors find nothing and no trigger fires. Chosen by the run setting
// "physics" = "stand-in".
class StandInPhysicsWorld final : public PhysicsWorld {
public:
    void FixedStep(float h) override;
    void SyncTransforms() override {}
    uint64_t geometryRevision() const override { return 0; }

private:
    bool CastRay(const Vector3&, const Vector3&, float, int, RaycastHit&, bool,
                 const Rigidbody*) override {
        return false;
    }
    std::vector<Collider*> FindOverlaps(const Vector3&, float, int, bool) override { return {}; }

    void Add(Collider&) override {}
    void Remove(Collider&) override {}
    void Changed(Collider&) override {}
    void Add(Rigidbody&) override {}
    void Remove(Rigidbody&) override {}
    void Changed(Rigidbody&) override {}
    void Add(WheelCollider&) override {}
    void Remove(WheelCollider&) override {}
    void Add(RangeSensor&) override {}
    void Remove(RangeSensor&) override {}
    void Changed(RangeSensor&) override {}
    void Add(HingeJoint&) override {}
    void Remove(HingeJoint&) override {}
    void Changed(HingeJoint&) override {}

    // No body is ever simulated, so a body keeps its velocities and pushes pending.
    bool BodySimulated(const Rigidbody&) const override { return false; }
    void BodyPending(Rigidbody&) override {}
    void ApplyBodyProperties(Rigidbody&) override {}
    void TeleportBody(Rigidbody&, const Vector3&, const Quaternion&) override {}
    Vector3 BodyVelocity(const Rigidbody&) const override { return Vector3(0.0f); }
    Vector3 BodyAngularVelocity(const Rigidbody&) const override { return Vector3(0.0f); }
    void SetBodyVelocity(Rigidbody&, const Vector3&) override {}
    void SetBodyAngularVelocity(Rigidbody&, const Vector3&) override {}
    Vector3 BodyPointVelocity(const Rigidbody&, const Vector3&) const override {
        return Vector3(0.0f);
    }
    bool BodyCenterOfMass(const Rigidbody&, Vector3&) const override { return false; }
    Vector3 BodyCenterOfMassPosition(const Rigidbody& b) const override;
    void ApplyImpulse(Rigidbody&, const Vector3&) override {}
    void ApplyTorqueImpulse(Rigidbody&, const Vector3&) override {}
    void ApplyForceAtPoint(Rigidbody&, const Vector3&, const Vector3&) override {}
    Vector3 TorqueForAngularAcceleration(const Rigidbody&, const Vector3&) const override {
        return Vector3(0.0f);
    }
    float EffectiveMass(const Rigidbody& b, const Vector3&, const Vector3&) const override;
    void WakeBody(Rigidbody&) override {}
    void SleepBody(Rigidbody&) override {}
    bool BodySleeping(const Rigidbody&) const override { return false; }
    void KeepBodyAwake(Rigidbody&) override {}

    void QuerySensor(RangeSensor&, std::vector<std::pair<float, Collider*>>& out) override {
        out.clear();
    }
    float HingeAngle(const HingeJoint&) const override { return 0.0f; }
    float HingeVelocity(const HingeJoint&) const override { return 0.0f; }
};

}  // namespace rh
