#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Kept for the scenes that carry it; it does nothing.
class MapSpawner : public Behaviour {
public:
    void Start() override {}
    void Update() override {}
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
