#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/ui/Rect.h"

namespace rh {

// The root of a screen-space UI: its children are laid out in canvas units, a reference
// resolution scaled to the screen. The scale blends the width and height ratios by
// matchWidthOrHeight (0 width, 1 height) in log space, so a 4:3 and a 21:9 screen both keep
// the layout's proportions. Canvases draw in sortingOrder, then in hierarchy order.
class Canvas : public Behaviour {
public:
    Vector2 referenceResolution{1920.0f, 1080.0f};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;

    static void Fields(FieldBinder<Canvas>& f);
    bool WantsUpdate() const override { return false; }

    // Screen pixels per canvas unit for a screen of that size.
    static float ScaleFor(const Vector2& screen, const Vector2& reference, float match);
    float scaleFactor() const;
    // The whole canvas in canvas units: (0, 0, screen / scale).
    Rect rect() const;
    Vector2 screenSize() const;
};

}  // namespace rh
