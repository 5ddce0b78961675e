#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"
#include "platform/ui/Graphic.h"

namespace rh {

// A UI control that takes pointers (mouse or touch). The UI system hands it the presses of
// the top-most graphic under a pointer that belongs to it (on its object or a child). Its
// look is a colour tint over `targetGraphic` (the graphic on its own object by default):
// normal, highlighted (hovered or focused by keys), pressed, disabled (not interactable).
// `navigable` off keeps it out of the keyboard and pad focus order.
class Selectable : public Behaviour {
public:
    bool interactable = true;
    bool navigable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void SetInteractable(bool on) { interactable = on; }
    bool IsInteractable() const;  // interactable and active and enabled
    bool isPressed() const { return pressCount_ > 0; }
    // Holding the keyboard and pad focus (UiFocus); an input field's typing focus is its own.
    void SetKeyFocused(bool on) { keyFocused_ = on; }

    // Called by the UI system.
    virtual void OnPointerDown(int pointerId);
    virtual void OnPointerUp(int pointerId, bool stillOver);
    virtual void OnPointerEnter() { hovered_ = true; }
    virtual void OnPointerExit() { hovered_ = false; }
    // The tint for this frame, written into the target graphic.
    void ApplyLook();

    void Awake() override;
    void OnDisable() override;
    bool WantsUpdate() const override { return false; }

    static void Fields(FieldBinder<Selectable>& f) {
        f("interactable", &Selectable::interactable);
        f("navigable", &Selectable::navigable);
        f("targetGraphic", &Selectable::targetGraphic);
        f("normalColor", &Selectable::normalColor);
        f("highlightedColor", &Selectable::highlightedColor);
        f("pressedColor", &Selectable::pressedColor);
        f("disabledColor", &Selectable::disabledColor);
    }

protected:
    // Pointers released while the selectable is disabled are forgotten.
    virtual void OnReleasedAll() {}
    int pressCount_ = 0;
    bool hovered_ = false;
    bool keyFocused_ = false;
};

}  // namespace rh
