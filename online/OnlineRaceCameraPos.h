#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Marks, inside an online car, where the race camera sits.
class OnlineRaceCameraPos : public Behaviour {
public:
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
