#pragma once

namespace rh {

class ComponentRegistry;

// The rendering component classes, by the names the data files use.
void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace rh
