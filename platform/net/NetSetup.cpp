/*
 * Adds the network client system unless the engine already has one, so a repeated call returns the
 * same client, and registers the view component.
 */
#include "platform/net/NetSetup.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"

namespace rh {

NetClient* AddNetSystem(Engine& engine) {
    if (NetClient* existing = engine.System<NetClient>()) return existing;
    return engine.AddSystem(std::make_unique<NetClient>());
}

void RegisterNetComponents(ComponentRegistry& registry) {
    registry.Register<NetworkView>("NetworkView");
}

}  // namespace rh
