#pragma once
// Engine-internal: the Bullet constraint behind a HingeJoint.
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <cstdint>
#include <memory>

#include "platform/physics/HingeJoint.h"

namespace rh {

struct PhysicsActor;

struct HingeJoint::State {
    std::unique_ptr<btHingeConstraint> constraint;
    PhysicsActor* a = nullptr;
    PhysicsActor* b = nullptr;  // null: pinned to the world
    uint64_t generationA = 0, generationB = 0;
    bool dirty = true;
    btTransform frameA;         // the hinge frame in A's centre-of-mass frame (axis = Z)
    btQuaternion restRelative;  // B's inverse rotation x A's rotation when made
};

}  // namespace rh
