/*
 * Turns a finished press, or a direct Click call, into onClick, and reads the event's listeners
 * from data.
 */
#include "platform/ui/Button.h"

namespace rh {

void Button::Fields(FieldBinder<Button>& f) {
    f.Custom("onClick", [](Button& b, const nlohmann::json& j, BindContext& ctx) {
        std::vector<PersistentCall> calls;
        FieldCodec<std::vector<PersistentCall>>::Read(j, ctx, calls);
        PersistentCall::AddTo(b.onClick, *ctx.engine, calls);
    });
}

void Button::OnPointerUp(int pointerId, bool stillOver) {
    // Read first, because the base handler can change the press count.
    bool wasPressed = isPressed();
    Selectable::OnPointerUp(pointerId, stillOver);
    if (wasPressed && stillOver) Click();
}

void Button::Click() {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace rh
