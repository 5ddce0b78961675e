#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/JointLimits.h"
#include "platform/physics/JointSpring.h"
#include "platform/physics/PhysicsCodecs.h"
#include "platform/physics/PhysicsFields.h"
#include "platform/physics/WorldMembership.h"

namespace rh {

class PhysicsWorld;
class Rigidbody;

// Pins the Rigidbody on this object to `connectedBody` (or to the world when empty) so that it
// only turns about `axis` through `anchor` (both in this object's frame): a seesaw, a door.
// The optional spring pulls the angle towards spring.targetPosition (degrees); the optional
// limits keep the angle within [limits.min, limits.max] degrees. The angle is 0 in the pose
// the bodies had when the joint was made.
class HingeJoint : public Behaviour {
public:
    Ref<Rigidbody> connectedBody;

    Vector3 anchor() const { return anchor_; }
    void SetAnchor(const Vector3& a);
    Vector3 axis() const { return axis_; }
    void SetAxis(const Vector3& a);
    bool useSpring() const { return useSpring_; }
    void SetUseSpring(bool on) { useSpring_ = on; }
    JointSpring spring() const { return spring_; }
    void SetSpring(const JointSpring& s) { spring_ = s; }
    bool useLimits() const { return useLimits_; }
    void SetUseLimits(bool on);
    JointLimits limits() const { return limits_; }
    void SetLimits(const JointLimits& l);

    // Current angle (degrees) and angular speed (degrees per second) about the axis.
    float angle() const;
    float velocity() const;

    void OnEnable() override;
    void OnDisable() override { world_.Leave(); }
    bool WantsUpdate() const override { return false; }

    static void Fields(FieldBinder<HingeJoint>& f) {
        f("connectedBody", &HingeJoint::connectedBody);
        BindProperty(f, "anchor", &HingeJoint::anchor, &HingeJoint::SetAnchor);
        BindProperty(f, "axis", &HingeJoint::axis, &HingeJoint::SetAxis);
        BindProperty(f, "useSpring", &HingeJoint::useSpring, &HingeJoint::SetUseSpring);
        BindProperty(f, "spring", &HingeJoint::spring, &HingeJoint::SetSpring);
        BindProperty(f, "useLimits", &HingeJoint::useLimits, &HingeJoint::SetUseLimits);
        BindProperty(f, "limits", &HingeJoint::limits, &HingeJoint::SetLimits);
    }

private:
    // The world's own state, kept by the simulation.
    friend class BulletPhysicsWorld;
    struct State;
    State* state = nullptr;

    void Changed();

    Vector3 anchor_{0.0f};
    Vector3 axis_{1.0f, 0.0f, 0.0f};
    bool useSpring_ = false;
    JointSpring spring_{};
    bool useLimits_ = false;
    JointLimits limits_{};
    WorldMembership<HingeJoint> world_{*this, "HingeJoint"};  // last: it leaves the world first
};

}  // namespace rh
