#pragma once
#include "platform/ui/Graphic.h"

namespace rh {

// A filled rectangle, optionally with rounded corners (radius in canvas units).
class Image : public Graphic {
public:
    float cornerRadius = 0.0f;

    static void Fields(FieldBinder<Image>& f) {
        f("cornerRadius", &Image::cornerRadius, FieldRange::AtLeast(0));
    }
    void Draw(UiDrawList& out, float scale) const override;
};

}  // namespace rh
