#pragma once
#include "platform/core/Behaviour.h"

namespace rh {

// Removes a decoration that has fallen far below the garage.
class DestroyCarDecoration : public Behaviour {
public:
    static constexpr float kFloor = -400.0f;

    void Update() override;
};

}  // namespace rh
