#include "platform/device/BrowserPage.h"

#include <emscripten.h>

#include <algorithm>

namespace rh {

namespace {
// The insets in layout pixels, top, right, bottom, left; the page keeps them in
// window.roadhopSafeInsets (0 where it has none).
EM_JS(double, PageInset, (int side), {
    var insets = (typeof window !== 'undefined' && window.roadhopSafeInsets) ?
                     window.roadhopSafeInsets() : [ 0, 0, 0, 0 ];
    var v = Number(insets[side]);
    return isFinite(v) && v > 0 ? v : 0;
});

EM_JS(int, PageOnline, (), { return (typeof navigator === 'undefined' || navigator.onLine) ? 1 : 0; });

EM_JS(void, PageOpen, (const char* url), { window.open(UTF8ToString(url), '_blank', 'noopener'); });
}  // namespace

Rect BrowserPage::SafeArea(int width, int height, double scale) {
    const float top = float(PageInset(0) * scale), right = float(PageInset(1) * scale);
    const float bottom = float(PageInset(2) * scale), left = float(PageInset(3) * scale);
    const float w = std::max(1.0f, float(width) - left - right);
    const float h = std::max(1.0f, float(height) - top - bottom);
    return {left, bottom, w, h};
}

bool BrowserPage::Online() { return PageOnline() != 0; }

void BrowserPage::OpenURL(const std::string& url) { PageOpen(url.c_str()); }

}  // namespace rh
