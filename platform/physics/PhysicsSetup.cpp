/*
 * Ties the physics classes to the rest of the engine: one function enters the component types in
 * the registry by name, the other creates the simulation named by a setting. Callers get the world
 * as a PhysicsWorld and own it; it is not attached to the engine here.
 */
#include "platform/physics/PhysicsSetup.h"

#include <string>

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/StandInPhysicsWorld.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/bullet/BulletPhysicsWorld.h"

namespace rh {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    registry.Register<Rigidbody>("Rigidbody");
    // Each base is registered ahead of the classes that name it: Collider, then AxialCollider,
    // then the capsule and cylinder. WheelCollider is registered without Collider as its base.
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

std::unique_ptr<PhysicsWorld> MakePhysicsWorld(Engine& engine) {
    const std::string kind = engine.settings().Get("physics", "bullet");
    if (kind == "stand-in") return std::make_unique<StandInPhysicsWorld>();
    // The comparison is exact, so "Bullet" with a capital logs the warning and still gets the
    // Bullet world.
    if (kind != "bullet")
        engine.log().Warning("Setting physics \"" + kind +
                             "\" is none of bullet, stand-in; the run uses bullet");
    return std::make_unique<BulletPhysicsWorld>();
}

}  // namespace rh
