/*
 * A positive step is only set and counted; body queries read the Rigidbody itself.
 */
#include "platform/physics/StandInPhysicsWorld.h"

#include "platform/physics/Rigidbody.h"

namespace rh {

void StandInPhysicsWorld::FixedStep(float h) {
    if (h <= 0.0f) return;
    SetFixedStep(h);
    CountStep();
}

Vector3 StandInPhysicsWorld::BodyCenterOfMassPosition(const Rigidbody& b) const {
    return b.worldCenterOfMass();
}

float StandInPhysicsWorld::EffectiveMass(const Rigidbody& b, const Vector3&, const Vector3&) const {
    // Point and direction are ignored, so an off-centre push gets the full mass too.
    return b.mass();
}

}  // namespace rh
