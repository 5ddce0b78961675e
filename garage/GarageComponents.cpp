/*
 * Ties each garage component class to a string name in the registry. The names are plain literals,
 * so renaming a class does not change the name it is registered under.
 */
#include "garage/GarageComponents.h"

#include "garage/CarDecoration.h"
#include "garage/CarShow.h"
#include "garage/ChooseCar.h"
#include "garage/DecorationRotation.h"
#include "garage/DestroyCarDecoration.h"
#include "platform/assets/ComponentRegistry.h"

namespace rh {

void RegisterGarageComponents(ComponentRegistry& registry) {
    registry.Register<ChooseCar>("ChooseCar");
    registry.Register<CarShow>("CarShow");
    registry.Register<DecorationRotation>("DecorationRotation");
    registry.Register<CarDecoration>("CarDecoration");
    registry.Register<DestroyCarDecoration>("DestroyCarDecoration");
}

}  // namespace rh
