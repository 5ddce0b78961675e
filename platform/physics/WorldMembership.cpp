/*
 * Enters a component in the engine's physics world and takes it out again; the stored world
 * pointer records whether it is in.
 */
#include "platform/physics/WorldMembership.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace rh {

template <class C>
bool WorldMembership<C>::Join() {
    world_ = owner_.engine().template System<PhysicsWorld>();
    if (!world_) {
        owner_.log().Warning(std::string(kind_) + " on \"" + owner_.gameObject().name +
                             "\": the engine has no physics world");
        return false;
    }
    world_->Add(owner_);
    return true;
}

template <class C>
void WorldMembership<C>::Leave() {
    // Null after a failed join or an earlier leave, so the destructor's call after a disable does
    // nothing.
    if (world_) world_->Remove(owner_);
    world_ = nullptr;
}

// The member bodies are defined here, so a new component type needs its own line or fails to link.
template class WorldMembership<Collider>;
template class WorldMembership<HingeJoint>;
template class WorldMembership<RangeSensor>;
template class WorldMembership<Rigidbody>;
template class WorldMembership<WheelCollider>;

}  // namespace rh
