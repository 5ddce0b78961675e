#pragma once
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"
#include "track/ITrackCar.h"
#include "track/IWaypoint.h"

namespace rh {

class Transform;

// A path of points (the object's direct children, in order) that the car is flown along once
// it enters the object's trigger volume.
class WaypointSystem : public Behaviour, public IWaypoint {
public:
    Ref<ITrackCar> carHelper;

    void Start() override;
    bool WantsUpdate() const override { return false; }

    // The point after `currentPoint` (the first one for none). Past the last point the car is
    // given back to normal driving and none is returned.
    Transform* GetNextWaypoint(Transform* currentPoint);
    void DoWaypoint() override;

protected:
    // The car the path looks for during its set-up.
    virtual ITrackCar* FindHelper() const;

private:
    Task FindCarHelper();
};

}  // namespace rh
