#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/ui/Rect.h"

namespace rh {

// The rectangle of a UI object inside its parent's rectangle. Anchors are fractions of the
// parent (0,0 lower left, 1,1 upper right); with both anchors equal the size is sizeDelta,
// otherwise sizeDelta is added to the anchored span. anchoredPosition moves the pivot from
// its anchor point. Units are canvas units (the reference resolution scaled to the screen).
// The object's Transform localScale scales the rectangle about its pivot (tweens use it).
class RectTransform : public Behaviour {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};

    static void Fields(FieldBinder<RectTransform>& f);
    bool WantsUpdate() const override { return false; }

    // Edges relative to the anchors: offsetMin is the lower-left corner's offset from the
    // lower-left anchor point, offsetMax the upper-right's from the upper-right anchor point.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(const Vector2& v);
    void SetOffsetMax(const Vector2& v);

    // The rectangle in the parent's rectangle (canvas units, absolute).
    static Rect Compute(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                        const Vector2& pivot, const Vector2& anchoredPosition,
                        const Vector2& sizeDelta);
    // This object's rectangle in canvas units (lower-left origin), through its parents up to
    // the canvas; localScale applied about the pivot.
    Rect canvasRect() const;
    // The same in screen pixels with a lower-left origin.
    Rect screenRect() const;
    // Width and height of this rectangle (canvas units, unscaled).
    Vector2 size() const { return canvasRectUnscaled().size(); }

private:
    Rect canvasRectUnscaled() const;
};

}  // namespace rh
