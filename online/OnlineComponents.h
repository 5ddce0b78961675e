#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the online lobby and match.
void RegisterOnlineComponents(ComponentRegistry& registry);

}  // namespace rh
