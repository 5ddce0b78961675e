/*
 * Stores the surface and placement settings shared by the collider shapes and passes changes to
 * the physics world.
 */
#include "platform/physics/Collider.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace rh {

void Collider::ShapeChanged() {
    // Outside the world there is nothing to notify; the setter has already stored the new value.
    if (world_) world_->Changed(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& c) {
    center_ = c;
    ShapeChanged();
}

void Collider::SetFriction(float f) {
    friction_ = f < 0.0f ? 0.0f : f;
    ShapeChanged();
}

void Collider::SetBounciness(float b) {
    bounciness_ = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at this object and climbs to the root; a disabled body is passed over, so one further
    // up can still be found.
    for (Transform* t = &transform(); t; t = t->parent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->isActiveAndEnabled()) return rb;
    }
    return nullptr;
}

}  // namespace rh
