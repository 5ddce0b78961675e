#pragma once
#include <memory>

namespace rh {

class ComponentRegistry;
class Engine;
class PhysicsWorld;

// Every physics component class, under the names the data files use.
void RegisterPhysicsComponents(ComponentRegistry& registry);
// The physics world the run asks for: Bullet's, or with the setting "physics" = "stand-in" one
// that simulates nothing (tests of menus and panels).
std::unique_ptr<PhysicsWorld> MakePhysicsWorld(Engine& engine);

}  // namespace rh
