#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

class RectTransform;

// A second place for the rectangle on this object, taken while the screen is taller than
// wide; the rectangle's own values come back in landscape. The UI facility applies it before
// laying out a frame.
class PortraitLayout : public Behaviour {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};

    static void Fields(FieldBinder<PortraitLayout>& f) {
        f("anchorMin", &PortraitLayout::anchorMin);
        f("anchorMax", &PortraitLayout::anchorMax);
        f("anchoredPosition", &PortraitLayout::anchoredPosition);
        f("sizeDelta", &PortraitLayout::sizeDelta);
    }
    void Awake() override;  // keeps the landscape values
    bool WantsUpdate() const override { return false; }

    void Apply(bool portrait);

private:
    struct Place {
        Vector2 anchorMin, anchorMax, anchoredPosition, sizeDelta;
    };
    static void Put(RectTransform& rt, const Place& p);
    Place landscape_{};
    bool portrait_ = false;
};

}  // namespace rh
