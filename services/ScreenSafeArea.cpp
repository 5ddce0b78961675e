/*
 * Turns the device's safe area from screen units into fractions of the screen and sets them as the
 * rectangle's anchors. When the rectangle, the device or a screen size is lacking, it logs a
 * warning and leaves the anchors alone.
 */
#include "services/ScreenSafeArea.h"

#include "platform/core/Engine.h"
#include "platform/device/Device.h"
#include "platform/ui/RectTransform.h"

namespace rh {

void ScreenSafeArea::Awake() {
    rectTransform = gameObject().GetComponent<RectTransform>();
    Device* device = engine().System<Device>();
    if (!rectTransform || !device) {
        log().Warning("ScreenSafeArea on " + gameObject().name +
                      (rectTransform ? ": no device facility" : ": no RectTransform"));
        return;
    }
    safeArea = device->safeArea();
    const float width = static_cast<float>(device->screenWidth());
    const float height = static_cast<float>(device->screenHeight());
    // The divisions below need a positive size; a zero would give infinite or NaN anchors.
    if (width <= 0.0f || height <= 0.0f) {
        log().Warning("ScreenSafeArea on " + gameObject().name + ": the screen has no size");
        return;
    }
    // On a 1000 by 2000 screen, an area at (0, 100) of size 1000 by 1800 gives anchors (0, 0.05)
    // and (1, 0.95).
    minAnchore = safeArea.position();
    maxAnchore = safeArea.position() + safeArea.size();
    minAnchore.x /= width;
    maxAnchore.x /= width;
    minAnchore.y /= height;
    maxAnchore.y /= height;
    rectTransform->anchorMin = minAnchore;
    rectTransform->anchorMax = maxAnchore;
}

}  // namespace rh
