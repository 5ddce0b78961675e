#pragma once
#include "platform/ui/Selectable.h"

namespace rh {

// An on-screen button that reports whether it is being held: pressed and not yet released.
// A finger that slides off keeps holding until it lifts (as a thumb on a pedal does).
class TouchHoldButton : public Selectable {
public:
    bool isHeld() const { return isPressed() && IsInteractable(); }
};

}  // namespace rh
