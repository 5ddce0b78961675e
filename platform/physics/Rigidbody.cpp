/*
 * Gives the game one interface to a body whether or not the simulation has built it. Settings are
 * stored here and passed on through PropertiesChanged, or through RebuildNeeded when the world has
 * to build the body again. Continuous forces, torques and moves collect in `pending` for the next
 * step. Velocity writes and impulses go straight to the world for a simulated dynamic body; before
 * that they are turned into pending values.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace rh {

// While the world has not built the body, velocities and pushes wait in `pending`.
bool Rigidbody::Simulated() const {
    return world_ && world_->BodySimulated(*this);
}

void Rigidbody::PendingChanged() {
    // Without a world the values just stay in `pending`.
    if (world_) world_->BodyPending(*this);
}

// The wake-up comes after the new values are in, so that a resting body responds to them, for
// example when gravity is switched back on.
void Rigidbody::PropertiesChanged() {
    if (world_) world_->ApplyBodyProperties(*this);
    WakeUp();
}

void Rigidbody::RebuildNeeded() {
    if (world_) world_->Changed(*this);
}

void Rigidbody::SetMass(float m) {
    // Written as !(m > 0) so that NaN, which fails every comparison, is refused together with zero
    // and negative values; isfinite then catches infinity.
    if (!(m > 0.0f) || !std::isfinite(m)) {
        log().Warning("Rigidbody on \"" + gameObject().name + "\": mass " + std::to_string(m) +
                      " is not a positive number; kept " + std::to_string(mass_));
        return;
    }
    mass_ = m;
    PropertiesChanged();
}

void Rigidbody::SetDrag(float d) {
    // A negative drag would make the factor 1 / (1 + drag x step) larger than 1 and speed the body
    // up, so it becomes 0.
    drag_ = d < 0.0f ? 0.0f : d;
    PropertiesChanged();
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = d < 0.0f ? 0.0f : d;
    PropertiesChanged();
}

void Rigidbody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    PropertiesChanged();
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    RebuildNeeded();
}

void Rigidbody::SetConstraints(int flags) {
    // Bits that are not freeze flags are dropped: 3 is kept as 2, which is FreezePositionX.
    constraints_ = flags & RigidbodyConstraints::FreezeAll;
    PropertiesChanged();
}

void Rigidbody::SetContinuousCollision(bool on) {
    continuous_ = on;
    PropertiesChanged();
}

Vector3 Rigidbody::velocity() const {
    // A waiting value wins over the simulated one, so a read straight after a deferred write
    // returns what was written.
    if (pending.hasVelocity) return pending.velocity;
    if (Simulated()) return world_->BodyVelocity(*this);
    return Vector3(0.0f);
}

void Rigidbody::SetVelocity(const Vector3& v) {
    // A kinematic body takes the pending path even when it is simulated.
    if (Simulated() && !isKinematic_) {
        world_->SetBodyVelocity(*this, v);
        return;
    }
    pending.velocity = v;
    pending.hasVelocity = true;
}

Vector3 Rigidbody::angularVelocity() const {
    if (pending.hasAngularVelocity) return pending.angularVelocity;
    if (Simulated()) return world_->BodyAngularVelocity(*this);
    return Vector3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (Simulated() && !isKinematic_) {
        world_->SetBodyAngularVelocity(*this, w);
        return;
    }
    pending.angularVelocity = w;
    pending.hasAngularVelocity = true;
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    if (Simulated()) return world_->BodyPointVelocity(*this, worldPoint);
    return velocity();
}

Vector3 Rigidbody::centerOfMass() const {
    // An explicit centre comes first, then the one the world built the body with, and the object's
    // origin when there is neither.
    if (explicitCom_) return com_;
    Vector3 built(0.0f);
    if (world_ && world_->BodyCenterOfMass(*this, built)) return built;
    return Vector3(0.0f);
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    explicitCom_ = true;
    com_ = local;
    RebuildNeeded();
}

void Rigidbody::ResetCenterOfMass() {
    explicitCom_ = false;
    RebuildNeeded();
}

// Uses the transform as it stands, not a pending move, and applies no scale to the local centre.
Vector3 Rigidbody::worldCenterOfMass() const {
    return transform().position() + transform().rotation() * centerOfMass();
}

Vector3 Rigidbody::position() const {
    return pending.hasMovePosition ? pending.movePosition : transform().position();
}

Quaternion Rigidbody::rotation() const {
    return pending.hasMoveRotation ? pending.moveRotation : transform().rotation();
}

void Rigidbody::SetPosition(const Vector3& p) {
    // A waiting move would otherwise replace the teleport in the next step. Only the position part
    // is cancelled; a pending rotation stays.
    pending.hasMovePosition = false;
    transform().SetPosition(p);
    if (world_) world_->TeleportBody(*this, p, transform().rotation());
}

void Rigidbody::SetRotation(const Quaternion& q) {
    pending.hasMoveRotation = false;
    transform().SetRotation(q);
    if (world_) world_->TeleportBody(*this, transform().position(), transform().rotation());
}

void Rigidbody::MovePosition(const Vector3& p) {
    pending.movePosition = p;
    pending.hasMovePosition = true;
    PendingChanged();
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    // Moves can be compounded from rotation(), and normalizing keeps rounding errors from building
    // up in the quaternion's length.
    pending.moveRotation = glm::normalize(q);
    pending.hasMoveRotation = true;
    PendingChanged();
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic_) return;
    const bool b = Simulated();
    switch (mode) {
        case ForceMode::Force:
            pending.force += force;
            PendingChanged();
            break;
        case ForceMode::Acceleration:
            // Stored as a force so both modes share one sum: an acceleration of 3 on mass 2 adds
            // 6. The mass at the time of the call counts.
            pending.force += force * mass_;
            PendingChanged();
            break;
        case ForceMode::Impulse:
            if (b) {
                world_->ApplyImpulse(*this, force);
            } else {
                // There is no body to push yet, so the change in velocity is worked out here: an
                // impulse of 10 on mass 4 adds 2.5. velocity() returns the pending value, so
                // repeated impulses add up.
                SetVelocity(velocity() + force / mass_);
            }
            break;
        case ForceMode::VelocityChange:
            if (b) {
                world_->SetBodyVelocity(*this, world_->BodyVelocity(*this) + force);
            } else {
                SetVelocity(velocity() + force);
            }
            break;
    }
}

void Rigidbody::AddRelativeForce(const Vector3& localForce, ForceMode mode) {
    AddForce(transform().rotation() * localForce, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                                   ForceMode mode) {
    // An off-centre push is split into the same push through the centre of mass and a torque, arm
    // x force: (0, 0, 10) applied 2 units along +X from the centre gives the torque (0, -20, 0).
    AddForce(force, mode);
    AddTorque(glm::cross(worldPoint - worldCenterOfMass(), force), mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (isKinematic_) return;
    const bool b = Simulated();
    // The step length converts between a lasting torque and an instant change below; without a
    // world it falls back to the world's own default.
    const float h = world_ ? world_->fixedStep() : 0.02f;
    switch (mode) {
        case ForceMode::Force:
            pending.torque += torque;
            PendingChanged();
            break;
        case ForceMode::Acceleration:
            // An angular acceleration: the torque that gives it, through the body's inertia.
            if (b) {
                pending.torque += world_->TorqueForAngularAcceleration(*this, torque);
                PendingChanged();
            } else {
                // The inertia is not available yet, so one step's worth of acceleration is added
                // to the velocity: 5 rad/s^2 over a step of 0.02 adds 0.1 rad/s.
                SetAngularVelocity(angularVelocity() + torque * h);
            }
            break;
        case ForceMode::Impulse:
            if (b) {
                world_->ApplyTorqueImpulse(*this, torque);
            } else {
                // Turning an impulse into a spin needs the inertia, so it waits as the torque that
                // delivers it over one step: 0.5 with a step of 0.02 is stored as 25.
                pending.torque += torque / h;
                PendingChanged();
            }
            break;
        case ForceMode::VelocityChange:
            if (b) {
                world_->SetBodyAngularVelocity(*this, world_->BodyAngularVelocity(*this) + torque);
            } else {
                SetAngularVelocity(angularVelocity() + torque);
            }
            break;
    }
}

void Rigidbody::AddRelativeTorque(const Vector3& localTorque, ForceMode mode) {
    AddTorque(transform().rotation() * localTorque, mode);
}

void Rigidbody::WakeUp() {
    if (world_) world_->WakeBody(*this);
}

void Rigidbody::Sleep() {
    if (world_) world_->SleepBody(*this);
}

bool Rigidbody::IsSleeping() const {
    // A body that is in no world counts as awake.
    return world_ && world_->BodySleeping(*this);
}

}  // namespace rh
