#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the track: generator, pieces, coin placement, scenery.
void RegisterTrackComponents(ComponentRegistry& registry);

}  // namespace rh
