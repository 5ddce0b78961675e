/*
 * Holds the hinge's settings and passes changes to the physics world, which also supplies the
 * measured angle and speed.
 */
#include "platform/physics/HingeJoint.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace rh {

void HingeJoint::OnEnable() {
    if (!world_.Join()) return;
    // A missing Rigidbody only logs a warning; the joint has already joined the world.
    if (!gameObject().GetComponent<Rigidbody>())
        log().Warning("HingeJoint on \"" + gameObject().name + "\": the object has no Rigidbody");
}

void HingeJoint::Changed() {
    // Outside a world the new value is just stored.
    if (world_) world_->Changed(*this);
}

void HingeJoint::SetAnchor(const Vector3& a) {
    anchor_ = a;
    Changed();
}

void HingeJoint::SetAxis(const Vector3& a) {
    // Too short to give a direction, so the previous axis stays in force.
    if (glm::length(a) < 1e-6f) {
        log().Warning("HingeJoint on \"" + gameObject().name + "\": a zero axis is ignored");
        return;
    }
    axis_ = a;
    Changed();
}

void HingeJoint::SetUseLimits(bool on) {
    useLimits_ = on;
    Changed();
}

void HingeJoint::SetLimits(const JointLimits& l) {
    limits_ = l;
    Changed();
}

// The turn of this body about the axis since the joint was made, right-handed, in degrees.
float HingeJoint::angle() const {
    // Reads 0 while the joint is in no world.
    return world_ ? world_->HingeAngle(*this) : 0.0f;
}

float HingeJoint::velocity() const {
    return world_ ? world_->HingeVelocity(*this) : 0.0f;
}

}  // namespace rh
