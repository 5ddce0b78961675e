/*
 * Turns an Image's canvas rectangle into one pixel-space quad, scaling position, size and corner
 * radius alike; without a RectTransform, or when fully transparent or empty, it adds nothing to
 * the draw list.
 */
#include "platform/ui/Graphic.h"

#include "platform/core/GameObject.h"
#include "platform/render/RenderOverlay.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace rh {

RectTransform* Graphic::rectTransform() const {
    return gameObject().GetComponent<RectTransform>();
}

void Image::Draw(UiDrawList& out, float scale) const {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->canvasRect();
    Color c = drawColor();
    if (c.a <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) return;
    out.AddRect(r.position() * scale, (r.position() + r.size()) * scale, c, cornerRadius * scale);
}

}  // namespace rh
