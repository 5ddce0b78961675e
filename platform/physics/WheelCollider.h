#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/JointSpring.h"
#include "platform/physics/PhysicsCodecs.h"
#include "platform/physics/PhysicsFields.h"
#include "platform/physics/WheelFrictionCurve.h"
#include "platform/physics/WheelHit.h"
#include "platform/physics/WorldMembership.h"

namespace rh {

class Collider;
class PhysicsWorld;
class Rigidbody;

// A raycast-suspension wheel acting on the Rigidbody above it. Each physics step it casts a ray
// from its mount (the object's position plus `center`) down its local -Y over the suspension
// travel plus the radius; on a hit the spring and damper give the load, and the friction curves
// give the forward and sideways tyre forces (curve(slip) x stiffness x load) at the contact.
// Slips:
//   forward  = wheel surface speed - ground speed, in units per second (0.4 = the wheel's rim
//              runs 0.4 faster than the road);
//   sideways = sideways speed / rolling speed, the tangent of the slip angle (0.2 = about 11
//              degrees); below a rolling speed of 1 the sideways speed itself is used.
// The spin follows motor torque, brake torque, the road's reaction and a small damping; the
// stiff grip regime is solved implicitly, so the wheel is steady at rest and under heavy load.
// Steer turns the wheel about its local Y (positive steers to +X).
class WheelCollider : public Behaviour {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    // Mass of the wheel (its spin inertia is that of a disc: mass x radius^2 / 2).
    float mass() const { return mass_; }
    void SetMass(float m);
    float wheelDampingRate() const { return dampingRate_; }
    void SetWheelDampingRate(float d);
    // Mount offset in the object's own frame.
    Vector3 center() const { return center_; }
    void SetCenter(const Vector3& c);
    // Travel of the suspension below the mount.
    float suspensionDistance() const { return suspensionDistance_; }
    void SetSuspensionDistance(float d);
    // spring (N per unit of compression), damper (N per unit/s), targetPosition: the fraction of
    // the travel (0 fully extended, 1 fully compressed) at which the spring is relaxed.
    JointSpring suspensionSpring() const { return spring_; }
    void SetSuspensionSpring(const JointSpring& s);
    // Height above the contact, along the suspension, at which tyre forces act (less roll).
    float forceAppPointDistance() const { return forceAppPointDistance_; }
    void SetForceAppPointDistance(float d);

    // Copies in and out: change a copy, then write it back whole.
    WheelFrictionCurve forwardFriction() const { return forward_; }
    void SetForwardFriction(const WheelFrictionCurve& c) { forward_ = c; }
    WheelFrictionCurve sidewaysFriction() const { return sideways_; }
    void SetSidewaysFriction(const WheelFrictionCurve& c) { sideways_ = c; }

    float motorTorque() const { return motorTorque_; }
    void SetMotorTorque(float t) { motorTorque_ = t; }
    // The rim speed (units per second) the motor can spin the wheel up to, like an engine's
    // rev limit: past it the motor adds no torque in that direction. 0 means no limit.
    float maxMotorSpeed() const { return maxMotorSpeed_; }
    void SetMaxMotorSpeed(float s) { maxMotorSpeed_ = s < 0.0f ? 0.0f : s; }
    // Opposes the spin; it can stop the wheel but never turn it backwards. Negative reads as 0.
    float brakeTorque() const { return brakeTorque_; }
    void SetBrakeTorque(float t) { brakeTorque_ = t < 0.0f ? 0.0f : t; }
    float steerAngle() const { return steerAngle_; }
    void SetSteerAngle(float degrees) { steerAngle_ = degrees; }

    // Revolutions per minute, positive rolling forward.
    float rpm() const;
    float angularVelocity() const { return omega_; }  // radians per second
    bool GetGroundHit(WheelHit& out) const;
    // The wheel's centre on its suspension and its rotation with steer and spin, for the mesh.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override { world_.Join(); }
    void OnDisable() override;
    bool WantsUpdate() const override { return false; }

    static void Fields(FieldBinder<WheelCollider>& f) {
        BindProperty(f, "radius", &WheelCollider::radius, &WheelCollider::SetRadius,
                     FieldRange::Above(0));
        BindProperty(f, "mass", &WheelCollider::mass, &WheelCollider::SetMass,
                     FieldRange::Above(0));
        BindProperty(f, "wheelDampingRate", &WheelCollider::wheelDampingRate,
                     &WheelCollider::SetWheelDampingRate, FieldRange::AtLeast(0));
        BindProperty(f, "center", &WheelCollider::center, &WheelCollider::SetCenter);
        BindProperty(f, "suspensionDistance", &WheelCollider::suspensionDistance,
                     &WheelCollider::SetSuspensionDistance, FieldRange::AtLeast(0));
        BindProperty(f, "suspensionSpring", &WheelCollider::suspensionSpring,
                     &WheelCollider::SetSuspensionSpring);
        BindProperty(f, "forceAppPointDistance", &WheelCollider::forceAppPointDistance,
                     &WheelCollider::SetForceAppPointDistance);
        BindProperty(f, "forwardFriction", &WheelCollider::forwardFriction,
                     &WheelCollider::SetForwardFriction);
        BindProperty(f, "sidewaysFriction", &WheelCollider::sidewaysFriction,
                     &WheelCollider::SetSidewaysFriction);
        BindProperty(f, "motorTorque", &WheelCollider::motorTorque, &WheelCollider::SetMotorTorque);
        BindProperty(f, "maxMotorSpeed", &WheelCollider::maxMotorSpeed,
                     &WheelCollider::SetMaxMotorSpeed);
        BindProperty(f, "brakeTorque", &WheelCollider::brakeTorque, &WheelCollider::SetBrakeTorque);
        BindProperty(f, "steerAngle", &WheelCollider::steerAngle, &WheelCollider::SetSteerAngle);
    }

private:
    // The world steps its wheels: every wheel probes, then each simulates.
    friend class BulletPhysicsWorld;
    // One physics step of this wheel (forces on the body, spin), after its probe.
    void Simulate(PhysicsWorld& world, float h, int groundedWheelsOnBody);
    // Casts the suspension ray only; true when the wheel touches ground.
    bool Probe(PhysicsWorld& world);

    float radius_ = 0.5f;
    float mass_ = 20.0f;
    float dampingRate_ = 0.25f;
    Vector3 center_{0.0f};
    float suspensionDistance_ = 0.3f;
    JointSpring spring_{35000.0f, 4500.0f, 0.5f};
    float forceAppPointDistance_ = 0.0f;
    WheelFrictionCurve forward_ = WheelFrictionCurve::ForwardDefault();
    WheelFrictionCurve sideways_ = WheelFrictionCurve::SidewaysDefault();
    float motorTorque_ = 0.0f;
    float maxMotorSpeed_ = 0.0f;
    float brakeTorque_ = 0.0f;
    float steerAngle_ = 0.0f;

    // Simulation state.
    float omega_ = 0.0f;      // spin, radians per second
    float spinAngle_ = 0.0f;  // radians, for the pose
    float travel_ = 0.0f;     // centre below the mount, 0..suspensionDistance
    bool grounded_ = false;
    WheelHit hit_;
    // Probe results for the current step.
    float hitDistance_ = 0.0f;
    Vector3 hitPoint_{0.0f}, hitNormal_{0, 1, 0};
    Ref<Collider> hitCollider_;
    Rigidbody* hitBody_ = nullptr;  // only within one step

    void SpinFree(float h);
    float SpinStep(float omega, float torque, float dt, float inertia) const;
    float LimitedMotorTorque(float omega) const;
    WorldMembership<WheelCollider> world_{*this,
                                          "WheelCollider"};  // last: it leaves the world first
};

}  // namespace rh
