#pragma once
#include <memory>

#include "platform/core/Behaviour.h"

namespace rh {

class PlayerControls;

// A component that reads the player's keyboard and gamepad: it makes its own PlayerControls in
// Awake and has them read only while it is enabled. A subclass that wakes or switches with
// work of its own calls these hooks from its overrides.
class PlayerInputBehaviour : public Behaviour {
public:
    PlayerInputBehaviour();
    ~PlayerInputBehaviour() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Null until Awake, and on a copy that never woke its controls (a mirrored online car).
    std::unique_ptr<PlayerControls> control;
};

}  // namespace rh
