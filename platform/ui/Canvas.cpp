/*
 * Derives the canvas scale and its size in canvas units from the screen size.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

namespace rh {

void Canvas::Fields(FieldBinder<Canvas>& f) {
    f("referenceResolution", &Canvas::referenceResolution);
    f("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    f("sortingOrder", &Canvas::sortingOrder);
}

// With reference 1920x1080, screen 1920x540 and match 0.5, the logs are 0 and -1, so the scale is
// 2^-0.5, about 0.71. Sizes of zero or less give 1, which keeps the division in rect() valid.
float Canvas::ScaleFor(const Vector2& screen, const Vector2& reference, float match) {
    if (reference.x <= 0.0f || reference.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return 1.0f;
    float m = std::clamp(match, 0.0f, 1.0f);
    float logW = std::log2(screen.x / reference.x), logH = std::log2(screen.y / reference.y);
    return std::exp2(logW + (logH - logW) * m);
}

Vector2 Canvas::screenSize() const {
    // Without a UiSystem, the configured window size stands in.
    if (auto* ui = engine().System<UiSystem>()) return ui->screenSize();
    return {float(engine().settings().GetInt("width", 1280)),
            float(engine().settings().GetInt("height", 720))};
}

float Canvas::scaleFactor() const {
    return ScaleFor(screenSize(), referenceResolution, matchWidthOrHeight);
}

Rect Canvas::rect() const {
    Vector2 size = screenSize() / scaleFactor();
    return {0.0f, 0.0f, size.x, size.y};
}

}  // namespace rh
