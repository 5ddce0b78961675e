#pragma once
#include <memory>

#include "platform/core/Settings.h"

namespace rh {

class Engine;
class ComponentRegistry;

// The engine with every facility and every component class of the game.
std::unique_ptr<Engine> CreateGameEngine(const Settings& settings);
// The full log also goes to roadhop.log (rotated) in the data folder this run holds.
void AttachLogFile(Engine& engine);
// Every component class the game's data files may name.
void RegisterAllComponents(ComponentRegistry& registry);
// Frames until quit or `frames` have run; real time in a window, a fixed step headless.
int RunLoop(Engine& engine, long frames);

}  // namespace rh
