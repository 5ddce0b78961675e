#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

class RectTransform;
class UiDrawList;

// A visible UI element: a colour over its rectangle. Graphics draw in hierarchy order, so a
// later sibling covers an earlier one; raycastTarget makes it catch pointers.
class Graphic : public Behaviour {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;

    bool WantsUpdate() const override { return false; }

    // The colour a selectable's tint puts over `color` (its interactable or pressed look).
    Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    Color drawColor() const { return color * tint; }

    RectTransform* rectTransform() const;
    // Appends this element's quads (pixels, lower-left origin) to the frame's UI draw list.
    virtual void Draw(UiDrawList& out, float scale) const = 0;

    static void Fields(FieldBinder<Graphic>& f) {
        f("color", &Graphic::color);
        f("raycastTarget", &Graphic::raycastTarget);
    }
};

}  // namespace rh
