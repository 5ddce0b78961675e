#pragma once
#include <cstdint>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/physics/ColliderShape.h"
#include "platform/physics/PhysicsFields.h"
#include "platform/physics/WorldMembership.h"

namespace rh {

class PhysicsWorld;
class Rigidbody;
struct PhysicsActor;

// Base of every collision shape. A collider on an object with a Rigidbody, or below one, is part
// of that body's compound shape (triggers and mesh colliders stay separate objects that move
// with it); any other collider is static and follows its transform when the game moves it.
// Triggers detect bodies (OnTriggerEnter) and never push them. The object's layer selects what
// it collides with (PhysicsWorld::IgnoreLayerCollision).
class Collider : public Behaviour {
public:
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Offset of the shape in the object's own frame (scaled with the object).
    Vector3 center() const { return center_; }
    void SetCenter(const Vector3& c);
    // Surface friction (0 slides, 1 grips) and bounce (0 none, 1 elastic).
    float friction() const { return friction_; }
    void SetFriction(float f);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float b);

    // The body this collider moves with: the nearest enabled Rigidbody on this object or above.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override { world_.Join(); }
    void OnDisable() override { world_.Leave(); }
    bool WantsUpdate() const override { return false; }

    // The geometry at the object's scale, around the collider's own centre (no center offset).
    virtual ColliderShape Shape(const Vector3& scale) const = 0;
    // Volume for the default centre of mass of a compound body.
    virtual float Volume(const Vector3& scale) const = 0;
    // Only convex shapes join a moving body's compound.
    virtual bool IsConvex() const { return true; }

    static void Fields(FieldBinder<Collider>& f) {
        BindProperty(f, "isTrigger", &Collider::isTrigger, &Collider::SetTrigger);
        BindProperty(f, "center", &Collider::center, &Collider::SetCenter);
        BindProperty(f, "friction", &Collider::friction, &Collider::SetFriction,
                     FieldRange::AtLeast(0));
        BindProperty(f, "bounciness", &Collider::bounciness, &Collider::SetBounciness,
                     FieldRange::Between(0, 1));
    }

protected:
    // The shape changed: the world rebuilds it before the next step or query.
    void ShapeChanged();

private:
    // The world's own state, kept by the simulation.
    friend class BulletPhysicsWorld;
    PhysicsActor* actor = nullptr;  // set by the world while the collider is in it
    uint64_t physicsOrder = 0;      // registration order, for a stable compound layout

    Vector3 center_{0.0f};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    bool isTrigger_ = false;
    WorldMembership<Collider> world_{*this, "Collider"};  // last: it leaves the world first
};

}  // namespace rh
