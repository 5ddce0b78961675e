/*
 * Ties each track component class to the name the registry finds it by. MapGenerator looks up a
 * template's "type" strings in that registry, so a name changed here no longer matches data that
 * carries the old one.
 */
#include "track/TrackComponents.h"

#include "platform/assets/ComponentRegistry.h"
#include "track/CoinSensor.h"
#include "track/DestroyOverTime.h"
#include "track/DisableR.h"
#include "track/MapGenerator.h"
#include "track/MapObject.h"
#include "track/MapSpawner.h"
#include "track/WNDRotator.h"

namespace rh {

void RegisterTrackComponents(ComponentRegistry& registry) {
    registry.Register<MapGenerator>("MapGenerator");
    registry.Register<MapObject>("MapObject");
    registry.Register<MapSpawner>("MapSpawner");
    registry.Register<CoinSensor>("CoinSensor");
    registry.Register<DisableR>("DisableR");
    registry.Register<WNDRotator>("WNDRotator");
    registry.Register<DestroyOverTime>("DestroyOverTime");
}

}  // namespace rh
