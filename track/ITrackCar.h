#pragma once

namespace rh {

class Transform;

// What the track asks of the player's car: where it is (scenery shows and coins wait by their
// distance to it) and the switch that hands it to a waypoint path's autopilot and back. The
// car implements it; the track knows nothing else of the car.
class ITrackCar {
public:
    virtual ~ITrackCar() = default;
    virtual Transform& CarTransform() const = 0;
    // On: a path has taken the car over; off: the path ended and the player drives again.
    virtual void SwitchWaypoints(bool on) = 0;
};

}  // namespace rh
