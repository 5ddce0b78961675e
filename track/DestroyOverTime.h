#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Removes its object five seconds after it starts (one-off effects).
class DestroyOverTime : public Behaviour {
public:
    static constexpr float kLifetime = 5.0f;
    void Start() override;
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
