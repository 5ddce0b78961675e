#include "platform/PlatformSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"

namespace rh {

void AddPlatformSystems(Engine& engine) { (void)engine; }

void RegisterPlatformComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace rh
