#include "platform/physics/PhysicsSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"

namespace rh {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    registry.Register<Rigidbody>("Rigidbody");
    registry.RegisterBase<Collider>("Collider");
    registry.RegisterBase<AxialCollider, Collider>("AxialCollider");
    registry.Register<BoxCollider, Collider>("BoxCollider");
    registry.Register<SphereCollider, Collider>("SphereCollider");
    registry.Register<CapsuleCollider, AxialCollider>("CapsuleCollider");
    registry.Register<CylinderCollider, AxialCollider>("CylinderCollider");
    registry.Register<MeshCollider, Collider>("MeshCollider");
    registry.Register<WheelCollider>("WheelCollider");
    registry.Register<RangeSensor>("RangeSensor");
    registry.Register<HingeJoint>("HingeJoint");
}

}  // namespace rh
