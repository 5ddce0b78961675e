/*
 * Stores the hinge's settings and measures its motion from the live Bullet bodies. Setters for the
 * anchor, axis and limits report to the world through Changed. angle() and velocity() read the two
 * bodies through `state`, and give 0 while there is no constraint or first body.
 */
#include "platform/physics/HingeJoint.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/HingeJointState.h"
#include "platform/physics/PhysicsActor.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace rh {

void HingeJoint::OnEnable() {
    if (!world_.Join()) return;
    if (!gameObject().GetComponent<Rigidbody>())
        log().Warning("HingeJoint on \"" + gameObject().name + "\": the object has no Rigidbody");
}

void HingeJoint::Changed() {
    if (world_) world_->Changed(*this);
}

void HingeJoint::SetAnchor(const Vector3& a) {
    anchor_ = a;
    Changed();
}

void HingeJoint::SetAxis(const Vector3& a) {
    // A vector this short has no usable direction, so the previous axis stays in force and the
    // world is not notified.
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
    if (!state || !state->constraint || !state->a) return 0.0f;
    btQuaternion rotA = state->a->rigid->getWorldTransform().getRotation();
    btQuaternion relative =
        state->b ? state->b->rigid->getWorldTransform().getRotation().inverse() * rotA : rotA;
    // Removing the rest rotation makes delta the identity in the starting pose, hence angle 0
    // there.
    btQuaternion delta = relative * state->restRelative.inverse();
    // The axis in the frame the delta is measured in (B's, or the world's).
    btVector3 axisWorld = quatRotate(rotA, state->frameA.getBasis().getColumn(2));
    btVector3 axis =
        state->b
            ? quatRotate(state->b->rigid->getWorldTransform().getRotation().inverse(), axisWorld)
            : axisWorld;
    btVector3 im(delta.x(), delta.y(), delta.z());
    // The vector part projected on the axis is the sine of half the turn and w its cosine, so
    // doubling the arctangent gives the signed angle.
    float a = 2.0f * std::atan2(float(im.dot(axis)), float(delta.w()));
    // Doubling can reach a full turn either way, and a quaternion and its negative mean the same
    // rotation; 270 degrees comes back as -90.
    if (a > kPi) a -= 2.0f * kPi;
    if (a < -kPi) a += 2.0f * kPi;
    return a * kRad2Deg;
}

float HingeJoint::velocity() const {
    if (!state || !state->constraint || !state->a) return 0.0f;
    // Column 2 is the hinge's Z axis, turned here into world space to match Bullet's angular
    // velocities.
    btVector3 axis =
        state->a->rigid->getWorldTransform().getBasis() * state->frameA.getBasis().getColumn(2);
    btVector3 w = state->a->rigid->getAngularVelocity();
    // Subtracting the connected body's spin leaves only the relative turn, so two bodies spinning
    // together read 0.
    if (state->b) w -= state->b->rigid->getAngularVelocity();
    return float(w.dot(axis)) * kRad2Deg;
}

}  // namespace rh
