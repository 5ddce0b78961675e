#pragma once

namespace rh {

class ComponentRegistry;

// The component classes of the car (controller, helper, effects, chase camera) and of the
// waypoint paths it is flown along.
void RegisterVehicleComponents(ComponentRegistry& registry);

}  // namespace rh
