#include "platform/PlatformSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"

namespace rh {

void AddPlatformSystems(Engine& engine) {
    // Stepping order matters: the window pumps SDL events before input samples its devices.
    // window / render system: added here first by its owner
    engine.AddSystem(std::make_unique<InputSystem>());
    engine.AddSystem(PlayerPrefs::ForEngine(engine));
    // physics, audio, UI, network, adverts, device: added below by their owners
}

void RegisterPlatformComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace rh
