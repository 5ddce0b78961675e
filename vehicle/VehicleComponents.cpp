/*
 * Pairs five component classes with string names in the given registry. The names are separate
 * literals, so renaming a class in C++ does not change the name it is registered under.
 */
#include "vehicle/VehicleComponents.h"

#include "platform/assets/ComponentRegistry.h"
#include "track/WaypointSystem.h"
#include "vehicle/CameraFollow.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"
#include "vehicle/PSControl.h"

namespace rh {

void RegisterVehicleComponents(ComponentRegistry& registry) {
    registry.Register<MyCarController>("MyCarController");
    registry.Register<CarHelper>("CarHelper");
    registry.Register<PSControl>("PSControl");
    registry.Register<CameraFollow>("CameraFollow");
    registry.Register<WaypointSystem>("WaypointSystem");
}

}  // namespace rh
