#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the services (adverts, screen helpers).
void RegisterServicesComponents(ComponentRegistry& registry);

}  // namespace rh
