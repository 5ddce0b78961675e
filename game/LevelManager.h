#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Kept for the level scene's layout; it has no fields and no behaviour.
class LevelManager : public Behaviour {
public:
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
