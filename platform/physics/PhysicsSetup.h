#pragma once

namespace rh {

class ComponentRegistry;

// Every physics component class, under the names the data files use.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace rh
