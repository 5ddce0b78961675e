#pragma once

namespace rh {

class ComponentRegistry;
class Engine;
class NetClient;

// Adds the network client to an engine; returns it for the app to hand it an embedded server.
NetClient* AddNetSystem(Engine& engine);
// The network's component classes for the data files.
void RegisterNetComponents(ComponentRegistry& registry);

}  // namespace rh
