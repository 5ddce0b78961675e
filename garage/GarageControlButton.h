#pragma once
#include "platform/ui/OnScreenButton.h"

namespace rh {

// The garage's on-screen controls (previous, next, paint, buy): an on-screen button that holds
// its input control while touched. It checks its control path at start without holding it:
// a hold and release there reads as a press for one frame, which in the garage would step,
// spray or try to buy a car by itself as soon as the control first appears.
class GarageControlButton : public OnScreenButton {
public:
    static void Fields(FieldBinder<GarageControlButton>& f) {
        SelectableFields(f);
        f("controlPath", &GarageControlButton::controlPath);
    }
    void Start() override;
};

}  // namespace rh
