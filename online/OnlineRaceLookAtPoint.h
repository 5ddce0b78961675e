#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Marks, inside an online car, the point the race camera looks at.
class OnlineRaceLookAtPoint : public Behaviour {
public:
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
