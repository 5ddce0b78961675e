#pragma once
#include "platform/core/Ref.h"
#include "vehicle/MyCarController.h"

namespace rh {

class OnlineEventManager;

// The car controller of the online match. It drives only the car this device owns; on a
// mirror of another player's car it stays inert for its whole life. The match result comes
// from the hub's `finishGame`, the waypoint mode from the online car helper.
class OnlineMyCarController : public MyCarController {
public:
    Ref<OnlineEventManager> OEM;

    void Start() override;
    void Update() override;

    // 1 won, 2 lost; any other value changes nothing.
    void FinishGamePlayer(int i);

    bool won() const { return modes().Has(CarModes::Mode::Won); }
    bool lost() const { return modes().Has(CarModes::Mode::Lost); }

private:
    bool OwnsCar() const;
};

}  // namespace rh
