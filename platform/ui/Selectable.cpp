/*
 * Keeps the press, hover and focus state of a control and turns it into one tint. Presses are
 * counted, not flagged, so several pointers can hold it at once.
 */
#include "platform/ui/Selectable.h"

#include "platform/core/GameObject.h"

namespace rh {

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled();
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic.Reset(gameObject().GetComponent<Graphic>());
}

void Selectable::OnDisable() {
    pressCount_ = 0;
    hovered_ = false;
    OnReleasedAll();
    if (Graphic* g = targetGraphic.get()) g->tint = normalColor;
}

void Selectable::OnPointerDown(int) {
    ++pressCount_;
}

void Selectable::OnPointerUp(int, bool) {
    // A release can arrive after OnDisable has zeroed the count, which must not go negative.
    if (pressCount_ > 0) --pressCount_;
}

void Selectable::ApplyLook() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    // The first match wins: disabled, then pressed, then hovered or focused.
    if (!interactable)
        g->tint = disabledColor;
    else if (pressCount_ > 0)
        g->tint = pressedColor;
    else if (hovered_ || keyFocused_)
        g->tint = highlightedColor;
    else
        g->tint = normalColor;
}

}  // namespace rh
