#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsFields.h"
#include "platform/physics/WorldMembership.h"

namespace rh {

class PhysicsWorld;
struct PhysicsActor;

enum class ForceMode {
    Force,          // newtons, acts over the next physics step
    Acceleration,   // units/s^2, acts over the next physics step, mass ignored
    Impulse,        // newton seconds, changes the velocity at once
    VelocityChange  // units/s, changes the velocity at once, mass ignored
};

// Axes a body may not move or turn along (world axes), as bit flags.
struct RigidbodyConstraints {
    enum : int {
        None = 0,
        FreezePositionX = 1 << 1,
        FreezePositionY = 1 << 2,
        FreezePositionZ = 1 << 3,
        FreezeRotationX = 1 << 4,
        FreezeRotationY = 1 << 5,
        FreezeRotationZ = 1 << 6,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation
    };
};

// A simulated body. Its shape is the compound of the colliders on its object and below (down to
// any child with its own Rigidbody). A dynamic body writes its pose to the transform after each
// physics step; a game write to that transform (a teleport) moves the body before the next step.
// A kinematic body follows its transform (or MovePosition/MoveRotation) and carries what lies on
// it. Every write by the game wakes a sleeping body.
class Rigidbody : public Behaviour {
public:
    float mass() const { return mass_; }
    void SetMass(float m);
    // Velocity shrinks by 1 / (1 + drag x step) per step; angular drag alike.
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    int constraints() const { return constraints_; }
    void SetConstraints(int flags);
    // Swept collision for fast small bodies.
    bool continuousCollision() const { return continuous_; }
    void SetContinuousCollision(bool on);

    // Velocity of the centre of mass and angular velocity (radians per second), world axes.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    // Velocity of a world point fixed to the body.
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // Centre of mass in the body's own frame. Until set it is the volume centre of the colliders.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    // The body's pose (its object's world pose). Writes take effect at once: the transform, the
    // body and ray casts in the same frame all see the new pose.
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    // Physics-driven moves, done in the next step: a kinematic body gets there with the velocity
    // that takes it there (and drags what touches it); a dynamic body keeps its velocities.
    // rotation() and position() return a pending move until it is done, so moves can compound.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);

    void WakeUp();
    void Sleep();
    bool IsSleeping() const;

    void OnEnable() override { world_.Join(); }
    void OnDisable() override { world_.Leave(); }
    bool WantsUpdate() const override { return false; }

    static void Fields(FieldBinder<Rigidbody>& f) {
        BindProperty(f, "mass", &Rigidbody::mass, &Rigidbody::SetMass, FieldRange::Above(0));
        BindProperty(f, "drag", &Rigidbody::drag, &Rigidbody::SetDrag, FieldRange::AtLeast(0));
        BindProperty(f, "angularDrag", &Rigidbody::angularDrag, &Rigidbody::SetAngularDrag,
                     FieldRange::AtLeast(0));
        BindProperty(f, "useGravity", &Rigidbody::useGravity, &Rigidbody::SetUseGravity);
        BindProperty(f, "isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetKinematic);
        BindProperty(f, "constraints", &Rigidbody::constraints, &Rigidbody::SetConstraints);
        BindProperty(f, "continuousCollision", &Rigidbody::continuousCollision,
                     &Rigidbody::SetContinuousCollision);
        BindProperty(f, "centerOfMass", &Rigidbody::centerOfMass, &Rigidbody::SetCenterOfMass);
    }

    bool hasExplicitCenterOfMass() const { return explicitCom_; }
    Vector3 explicitCenterOfMass() const { return com_; }

private:
    // The world's own state, kept by the simulation; wheels ask the world about their body.
    friend class BulletPhysicsWorld;
    friend class WheelCollider;
    struct Pending {
        Vector3 force{0.0f}, torque{0.0f};
        bool hasMovePosition = false, hasMoveRotation = false;
        Vector3 movePosition{0.0f};
        Quaternion moveRotation{1, 0, 0, 0};
        bool hasVelocity = false, hasAngularVelocity = false;
        Vector3 velocity{0.0f}, angularVelocity{0.0f};
    };
    Pending pending;
    PhysicsActor* actor = nullptr;

    void PropertiesChanged();
    void RebuildNeeded();
    bool Simulated() const;
    // Tells the world that `pending` holds a move, a force or a torque.
    void PendingChanged();

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool continuous_ = false;
    int constraints_ = RigidbodyConstraints::None;
    bool explicitCom_ = false;
    Vector3 com_{0.0f};
    WorldMembership<Rigidbody> world_{*this, "Rigidbody"};  // last: it leaves the world first
};

}  // namespace rh
