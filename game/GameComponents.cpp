#include "game/GameComponents.h"

#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterGameComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace rh
