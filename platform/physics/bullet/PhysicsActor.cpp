#include "platform/physics/bullet/PhysicsActor.h"

#include <btBulletDynamicsCommon.h>

namespace rh {

PhysicsActor::PhysicsActor() = default;
PhysicsActor::~PhysicsActor() {
    // The object refers to the shapes, so it goes first.
    object.reset();
    shape.reset();
    childShapes.clear();
}

}  // namespace rh
