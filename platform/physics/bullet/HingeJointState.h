#pragma once
// Engine-internal: the Bullet constraint behind a HingeJoint.
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <cstdint>
#include <memory>

#include "platform/core/Ref.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Rigidbody.h"

namespace rh {

struct PhysicsActor;

struct HingeJoint::State {
    std::unique_ptr<btHingeConstraint> constraint;
    PhysicsActor* a = nullptr;
    PhysicsActor* b = nullptr;  // null: pinned to the world
    uint64_t generationA = 0, generationB = 0;
    bool dirty = true;
    // The object's own body, looked up again only once it is gone (a lookup each step was a
    // cast over every component).
    Ref<Rigidbody> body;
    btTransform frameA;         // the hinge frame in A's centre-of-mass frame (axis = Z)
    btQuaternion restRelative;  // B's inverse rotation x A's rotation when made
};

}  // namespace rh
