#pragma once

namespace rh {

// Anything the car can enter to be flown along a path.
class IWaypoint {
public:
    virtual ~IWaypoint() = default;
    // The car has entered this path: hand it over to the autopilot.
    virtual void DoWaypoint() = 0;
};

}  // namespace rh
