/*
 * Maps presses on a UI button to holding and releasing a named control in the input system.
 * Pointer events, Tap and OnDisable all go through SetHolding, which keeps holding_ in step with
 * the calls that succeeded and stops trying once the path proves bad.
 */
#include "platform/ui/OnScreenButton.h"

#include <stdexcept>

#include "platform/core/Engine.h"
#include "platform/input/InputLayout.h"
#include "platform/input/InputSystem.h"

namespace rh {

void OnScreenButton::Fields(FieldBinder<OnScreenButton>& f) {
    SelectableFields(f);
    f("controlPath", &OnScreenButton::controlPath);
    f("keyFocus", &OnScreenButton::keyFocus);
}

void OnScreenButton::Tap() {
    if (holding_) return;  // a pointer holds it already
    SetHolding(true);
    SetHolding(false);
}

void OnScreenButton::Start() {
    auto* input = engine().System<InputSystem>();
    if (!input) return;
    try {
        // Check the path once, so a typo shows at start, not on touch. Holding it here would
        // read as a press for one frame.
        InputLayout::Require(controlPath);
    } catch (const std::invalid_argument& e) {
        pathOk_ = false;
        log().Error("OnScreenButton on " + gameObject().name + ": control path \"" + controlPath +
                    "\" cannot be held: " + e.what());
    }
}

void OnScreenButton::SetHolding(bool hold) {
    // Repeated requests are dropped, so a second finger going down does not hold the control
    // twice.
    if (hold == holding_ || !pathOk_) return;
    auto* input = engine().System<InputSystem>();
    if (!input) return;
    try {
        if (hold)
            input->onScreen().Hold(controlPath);
        else
            input->onScreen().Release(controlPath);
        // Reached only when the call did not throw, so a failed hold is not recorded as one.
        holding_ = hold;
    } catch (const std::invalid_argument& e) {
        pathOk_ = false;
        log().Error("OnScreenButton on " + gameObject().name + ": " + e.what());
    }
}

void OnScreenButton::OnPointerDown(int pointerId) {
    Selectable::OnPointerDown(pointerId);
    SetHolding(true);
}

void OnScreenButton::OnPointerUp(int pointerId, bool stillOver) {
    Selectable::OnPointerUp(pointerId, stillOver);
    // Other pointers may still be down; the control is let go when isPressed reports none left.
    if (!isPressed()) SetHolding(false);
}

void OnScreenButton::OnDisable() {
    Selectable::OnDisable();
    SetHolding(false);
}

}  // namespace rh
