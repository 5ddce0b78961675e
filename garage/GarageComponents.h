#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the garage (car choice, display, decorations).
void RegisterGarageComponents(ComponentRegistry& registry);

}  // namespace rh
