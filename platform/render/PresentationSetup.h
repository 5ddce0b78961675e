#pragma once

namespace rh {

class ComponentRegistry;

// The rendering, UI and audio component classes, by the names the data files use.
void RegisterPresentationComponents(ComponentRegistry& registry);

}  // namespace rh
