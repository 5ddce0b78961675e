/*
 * Supplies the waypoint path with a car helper found by searching the scene.
 */
#include "online/OnlineWaypointSystem.h"

#include "online/OnlineCarHelper.h"
#include "platform/core/Engine.h"

namespace rh {

ITrackCar* OnlineWaypointSystem::FindHelper() const {
    return engine().FindObjectOfType<OnlineCarHelper>();
}

}  // namespace rh
