#include "platform/ui/PortraitLayout.h"

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace rh {

void PortraitLayout::Awake() {
    if (auto* rt = gameObject().GetComponent<RectTransform>())
        landscape_ = {rt->anchorMin, rt->anchorMax, rt->anchoredPosition, rt->sizeDelta};
}

void PortraitLayout::Put(RectTransform& rt, const Place& p) {
    rt.anchorMin = p.anchorMin;
    rt.anchorMax = p.anchorMax;
    rt.anchoredPosition = p.anchoredPosition;
    rt.sizeDelta = p.sizeDelta;
}

void PortraitLayout::Apply(bool portrait) {
    auto* rt = gameObject().GetComponent<RectTransform>();
    // Only on a change of orientation, so code that moves the rectangle keeps its say.
    if (!rt || portrait == portrait_) return;
    portrait_ = portrait;
    Put(*rt, portrait ? Place{anchorMin, anchorMax, anchoredPosition, sizeDelta} : landscape_);
}

}  // namespace rh
