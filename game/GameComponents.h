#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the game shell (menu, level session, score, feedback).
void RegisterGameComponents(ComponentRegistry& registry);

}  // namespace rh
