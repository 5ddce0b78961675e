/*
 * Sizes the stack from its shown items in a first pass, then places them in a second, since the
 * top edge depends on the total height.
 */
#include "platform/ui/StackLayout.h"

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace rh {

void StackLayout::Arrange() {
    auto* own = gameObject().GetComponent<RectTransform>();
    if (!own) return;
    std::vector<RectTransform*> shown;
    float total = 0.0f;
    for (const Ref<RectTransform>& item : items) {
        RectTransform* rt = item.get();
        if (!rt || !rt->gameObject().activeSelf()) continue;
        total += (shown.empty() ? 0.0f : spacing) + rt->sizeDelta.y;
        shown.push_back(rt);
    }
    own->sizeDelta.y = paddingTop + total + paddingBottom;
    // Heights run from the rectangle's centre, which suits items anchored and pivoted at
    // mid-height. Two items of 100 with the default spacing and padding give height 300 and
    // positions 60 and -60.
    float y = own->sizeDelta.y * 0.5f - paddingTop;
    for (RectTransform* rt : shown) {
        rt->anchoredPosition.y = y - rt->sizeDelta.y * 0.5f;
        y -= rt->sizeDelta.y + spacing;
    }
}

}  // namespace rh
