#pragma once

namespace rh {

class Engine;
class ComponentRegistry;

// Adds every engine facility (input, physics, rendering, audio, UI, network, adverts, device,
// preferences) in stepping order, as the run's settings ask (--headless and the like).
void AddPlatformSystems(Engine& engine);
// Registers the engine's own component classes (bodies, colliders, renderers, widgets...).
void RegisterPlatformComponents(ComponentRegistry& registry);

}  // namespace rh
