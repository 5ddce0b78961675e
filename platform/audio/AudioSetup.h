#pragma once

namespace rh {

class ComponentRegistry;

// The audio component classes, by the names the data files use.
void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace rh
