#pragma once
#include "track/WaypointSystem.h"

namespace rh {

// The waypoint path of the online match. Its set-up looks for an online car helper, but the
// car that enters the path binds itself as `carHelper` first, so with two cars in the room the
// path flies the one that entered it, never the other player's mirror.
class OnlineWaypointSystem : public WaypointSystem {
protected:
    ITrackCar* FindHelper() const override;
};

}  // namespace rh
