#include "platform/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/Rigidbody.h"

namespace rh {

namespace {

// Spin sub-steps per physics step: the wheel's spin against the road is the stiffest part.
constexpr int kSpinSubsteps = 10;
// Below this rolling speed the sideways slip is measured against it instead (no division by 0).
constexpr float kSlipFloorSpeed = 1.0f;

float Sign(float v) {
    return v < 0.0f ? -1.0f : 1.0f;
}

// A force that never does more than stop the slip within `dt`: the smaller of the curve's
// force and the implicit (stiff) linear one.
float TyreForce(const WheelFrictionCurve& curve, float slip, float load, float dt,
                float compliance) {
    float k = curve.MaxSlope() * load;
    float linear = k * std::abs(slip) / (1.0f + k * dt * compliance);
    float fromCurve = std::abs(curve.Evaluate(slip)) * load;
    return Sign(slip) * std::min(linear, fromCurve);
}

}  // namespace

void WheelCollider::OnDisable() {
    world_.Leave();
    grounded_ = false;
}

void WheelCollider::SetRadius(float r) {
    radius_ = std::max(r, 1e-3f);
}
void WheelCollider::SetMass(float m) {
    mass_ = std::max(m, 1e-3f);
}
void WheelCollider::SetWheelDampingRate(float d) {
    dampingRate_ = std::max(d, 0.0f);
}
void WheelCollider::SetCenter(const Vector3& c) {
    center_ = c;
}
void WheelCollider::SetSuspensionDistance(float d) {
    suspensionDistance_ = std::max(d, 0.0f);
}
void WheelCollider::SetForceAppPointDistance(float d) {
    forceAppPointDistance_ = d;
}

void WheelCollider::SetSuspensionSpring(const JointSpring& s) {
    spring_.spring = std::max(s.spring, 0.0f);
    spring_.damper = std::max(s.damper, 0.0f);
    spring_.targetPosition = std::clamp(s.targetPosition, 0.0f, 1.0f);
}

float WheelCollider::rpm() const {
    return omega_ * 60.0f / (2.0f * kPi);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    for (Transform* t = &transform(); t; t = t->parent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->world_) return rb;
    }
    return nullptr;
}

bool WheelCollider::GetGroundHit(WheelHit& out) const {
    if (!grounded_) return false;
    out = hit_;
    out.collider = hitCollider_.get();
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    position = t.TransformPoint(center_) - t.up() * travel_;
    rotation = t.rotation() * glm::angleAxis(steerAngle_ * kDeg2Rad, Vector3(0, 1, 0)) *
               glm::angleAxis(spinAngle_, Vector3(1, 0, 0));
}

bool WheelCollider::Probe(PhysicsWorld& world) {
    grounded_ = false;
    hitCollider_.Reset();
    hitBody_ = nullptr;
    Rigidbody* rb = attachedRigidbody();
    if (!rb) return false;
    const Transform& t = transform();
    RaycastHit hit;
    int mask = int(world.LayerCollisionMask(rb->gameObject().layer()));
    if (!world.Raycast(t.TransformPoint(center_), -t.up(), suspensionDistance_ + radius_, mask, hit,
                       false, rb))
        return false;
    grounded_ = true;
    hitDistance_ = hit.distance;
    hitPoint_ = hit.point;
    hitNormal_ = hit.normal;
    hitCollider_.Reset(hit.collider);
    hitBody_ = hit.rigidbody;
    return true;
}

void WheelCollider::SpinFree(float h) {
    const float inertia = std::max(0.5f * mass_ * radius_ * radius_, 1e-4f);
    const float dt = h / kSpinSubsteps;
    for (int i = 0; i < kSpinSubsteps; ++i)
        omega_ = SpinStep(omega_, LimitedMotorTorque(omega_), dt, inertia);
}

// The motor's torque fades out over the last hundredth of the rev limit, so the spin settles
// at the limit instead of chattering across it.
float WheelCollider::LimitedMotorTorque(float omega) const {
    if (maxMotorSpeed_ <= 0.0f || motorTorque_ == 0.0f) return motorTorque_;
    const float rim = omega * radius_ * Sign(motorTorque_);
    const float fade = 0.01f * maxMotorSpeed_;
    return motorTorque_ * std::clamp((maxMotorSpeed_ - rim) / fade, 0.0f, 1.0f);
}

// One sub-step of the spin: drive, damping, and a brake that stops the wheel but never turns it
// backwards.
float WheelCollider::SpinStep(float omega, float torque, float dt, float inertia) const {
    float w = omega + dt * torque / inertia;
    w /= 1.0f + dampingRate_ * dt / inertia;
    float brake = brakeTorque_ * dt / inertia;
    return std::abs(w) <= brake ? 0.0f : w - Sign(w) * brake;
}

void WheelCollider::Simulate(PhysicsWorld& world, float h, int groundedWheelsOnBody) {
    // Whether the world moves the body (built, and not moved from outside).
    auto driven = [&world](const Rigidbody* body) {
        return body && !body->isKinematic() && world.BodySimulated(*body);
    };
    Rigidbody* rb = attachedRigidbody();
    if (!driven(rb) || !grounded_) {
        // A body moved from outside (a network mirror) still shows its wheels on the road.
        travel_ = grounded_ ? std::clamp(hitDistance_ - radius_, 0.0f, suspensionDistance_)
                            : suspensionDistance_;
        if (!grounded_) hit_ = WheelHit{};
        SpinFree(h);
        spinAngle_ = std::fmod(spinAngle_ + omega_ * h, 2.0f * kPi);
        return;
    }
    Rigidbody& body = *rb;
    world.KeepBodyAwake(body);

    const Transform& t = transform();
    const Vector3 up = t.up();
    const float n = float(std::max(groundedWheelsOnBody, 1));

    auto groundVelocity = [&](const Vector3& p) {
        return hitBody_ ? hitBody_->GetPointVelocity(p) : Vector3(0.0f);
    };

    // Suspension: spring from the compression, damper from its speed.
    const float s = suspensionDistance_;
    const float centre = hitDistance_ - radius_;
    travel_ = std::clamp(centre, 0.0f, s);
    const float compression = s - centre;  // beyond s when bottomed out
    Vector3 v = world.BodyPointVelocity(body, hitPoint_) - groundVelocity(hitPoint_);
    const float compressionSpeed = -glm::dot(v, up);
    const float massUp = world.EffectiveMass(body, hitPoint_, up) / n;
    float damper = spring_.damper * compressionSpeed;
    const float damperCap = massUp * std::abs(compressionSpeed) / h;
    damper = std::clamp(damper, -damperCap, damperCap);
    const float load =
        std::max(0.0f, spring_.spring * (compression - spring_.targetPosition * s) + damper);

    // Tyre frame on the contact plane, steer included.
    const Quaternion steer = glm::angleAxis(steerAngle_ * kDeg2Rad, Vector3(0, 1, 0));
    Vector3 heading = t.rotation() * (steer * Vector3(0, 0, 1));
    Vector3 fwd = heading - hitNormal_ * glm::dot(heading, hitNormal_);
    const bool frame = glm::length(fwd) > 1e-4f;
    fwd = frame ? glm::normalize(fwd) : Vector3(0, 0, 1);
    const Vector3 side = glm::cross(hitNormal_, fwd);

    const Vector3 apply = hitPoint_ + up * forceAppPointDistance_;
    v = world.BodyPointVelocity(body, apply) - groundVelocity(apply);
    const float u = glm::dot(v, fwd);
    const float lateral = glm::dot(v, side);

    // Forward: the spin and the road pull on each other; sub-stepped, each step implicit.
    const float inertia = std::max(0.5f * mass_ * radius_ * radius_, 1e-4f);
    const float massFwd = world.EffectiveMass(body, apply, fwd) / n;
    const float compliance = radius_ * radius_ / inertia + 1.0f / massFwd;
    const float dt = h / kSpinSubsteps;
    float uLocal = u;
    float impulse = 0.0f;
    float slip = omega_ * radius_ - u;
    for (int i = 0; i < kSpinSubsteps; ++i) {
        slip = omega_ * radius_ - uLocal;
        const float motor = LimitedMotorTorque(omega_);
        float predicted = slip + dt * radius_ * motor / inertia;
        float f = frame ? TyreForce(forward_, predicted, load, dt, compliance) : 0.0f;
        omega_ = SpinStep(omega_, motor - f * radius_, dt, inertia);
        uLocal += dt * f / massFwd;
        impulse += f * dt;
    }
    const float forwardForce = impulse / h;

    // Sideways: the slip is the sideways speed per rolling speed; no spin to couple with, so
    // one implicit step.
    const float massSide = world.EffectiveMass(body, apply, side) / n;
    const float rolling = std::max(std::abs(u), kSlipFloorSpeed);
    const float sideSlip = lateral / rolling;
    const float sideForce =
        frame ? -TyreForce(sideways_, sideSlip, load, h, 1.0f / (massSide * rolling)) : 0.0f;

    const Vector3 tyre = fwd * forwardForce + side * sideForce;
    world.ApplyForceAtPoint(body, up * load, hitPoint_);
    world.ApplyForceAtPoint(body, tyre, apply);
    // The road pushes back on a ground that moves.
    if (driven(hitBody_)) {
        world.ApplyForceAtPoint(*hitBody_, -(up * load + tyre), apply);
        world.WakeBody(*hitBody_);
    }
    spinAngle_ = std::fmod(spinAngle_ + omega_ * h, 2.0f * kPi);

    hit_.point = hitPoint_;
    hit_.normal = hitNormal_;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.force = load;
    hit_.forwardSlip = slip;
    hit_.sidewaysSlip = sideSlip;
}

}  // namespace rh
