/*
 * Makes the controls in Awake and switches them along with the component, doing nothing while
 * there are none.
 */
#include "game/PlayerInputBehaviour.h"

#include "game/PlayerControls.h"

namespace rh {

// Defined here because unique_ptr needs the complete PlayerControls to destroy it.
PlayerInputBehaviour::PlayerInputBehaviour() = default;
PlayerInputBehaviour::~PlayerInputBehaviour() = default;

void PlayerInputBehaviour::Awake() {
    control = std::make_unique<PlayerControls>(engine());
}

void PlayerInputBehaviour::OnEnable() {
    if (control) control->Enable();
}

void PlayerInputBehaviour::OnDisable() {
    if (control) control->Disable();
}

}  // namespace rh
