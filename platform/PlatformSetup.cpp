#include "platform/PlatformSetup.h"

#include "platform/ads/AdvertSystem.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/device/Device.h"
#include "platform/device/ScriptPlayer.h"
#include "platform/input/InputSystem.h"
#include "platform/net/NetSetup.h"
#include "platform/physics/PhysicsSetup.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/remoteconfig/RemoteConfigService.h"
#include "platform/render/PresentationSetup.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UiSystem.h"

namespace rh {

void AddPlatformSystems(Engine& engine) {
    // Stepping order matters: the window pumps SDL events before input samples its devices.
    // Scripted steps and UI pointers land before input samples, so they count this frame.
    // The store claims its data folder first: the window's title names a second profile.
    auto prefs = PlayerPrefs::ForEngine(engine);
    engine.AddSystem(std::make_unique<RenderSystem>());
    engine.AddSystem(std::make_unique<ScriptPlayer>());
    engine.AddSystem(std::make_unique<UiSystem>());
    engine.AddSystem(std::make_unique<InputSystem>());
    engine.AddSystem(std::move(prefs));
    engine.AddSystem(MakePhysicsWorld(engine));
    // physics, audio, UI, network, adverts, device: added below by their owners
    AddNetSystem(engine);
    engine.AddSystem(std::make_unique<AudioSystem>());
    engine.AddSystem(std::make_unique<Device>());
    engine.AddSystem(AdvertSystem::ForEngine(engine));
    engine.AddSystem(std::make_unique<RemoteConfigService>());
}

void RegisterPlatformComponents(ComponentRegistry& registry) {
    RegisterPresentationComponents(registry);
    RegisterPhysicsComponents(registry);
    RegisterNetComponents(registry);
}

}  // namespace rh
