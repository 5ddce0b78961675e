#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"
#include "platform/ui/Rect.h"

namespace rh {

class RectTransform;

// Fits its interface rectangle into the screen's safe area once, when created, so a notch or
// rounded corners never cover the controls under it.
class ScreenSafeArea : public Behaviour {
public:
    Ref<RectTransform> rectTransform;
    Rect safeArea;
    Vector2 minAnchore{0.0f, 0.0f};
    Vector2 maxAnchore{1.0f, 1.0f};

    void Awake() override;
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
