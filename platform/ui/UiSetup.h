#pragma once

namespace rh {

class ComponentRegistry;

// The UI component classes (canvases, widgets, layouts), by the names the data files use.
void RegisterUiComponents(ComponentRegistry& registry);

}  // namespace rh
