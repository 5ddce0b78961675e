/*
 * Answers display and browser requests through small JavaScript functions embedded with EM_JS.
 * Strings cross as UTF-8 pointers that the script decodes during the call, and flags cross as 0 or
 * 1. Nothing is cached here, so each query asks the page again.
 */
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

// With no navigator object the answer is online.
EM_JS(int, PageOnline, (), { return (typeof navigator === 'undefined' || navigator.onLine) ? 1 : 0; });

// Copies the file into a blob and clicks a temporary link to it, so "shots/a.png" is saved as
// "a.png". The URL is released a second later, leaving the browser time to start.
EM_JS(void, PageDownload, (const char* path), {
    var p = UTF8ToString(path);
    var data = FS.readFile(p);
    var blob = new Blob([data], {type : p.endsWith('.png') ? 'image/png' : 'application/octet-stream'});
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = p.split('/').pop();
    document.body.appendChild(a);
    a.click();
    setTimeout(function() { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
});

EM_JS(void, PageOpen, (const char* url), { window.open(UTF8ToString(url), '_blank', 'noopener'); });
EM_JS(void, PageSetFullscreen, (int on), {
    var d = document, e = d.documentElement;
    if (on) {
        var ask = e.requestFullscreen || e.webkitRequestFullscreen;
        // Needs call(e) because the method was taken off its element. A prefixed version may
        // return no promise, hence the check before catch.
        var asked = ask ? ask.call(e) : null;
        if (!ask) console.warn('fullscreen: this browser has none');
        if (asked && asked.catch) asked.catch(function(why) { console.warn('fullscreen refused: ' + why.message); });
    } else if (d.fullscreenElement || d.webkitFullscreenElement) {
        (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    }
});

EM_JS(int, PageFullscreen, (), { return (document.fullscreenElement || document.webkitFullscreenElement) ? 1 : 0; });
}  // namespace

// Insets are scaled to the units of width and height, and y is the bottom inset. For 1000x2000 at
// scale 2, insets of 40 top and 20 bottom give {0, 40, 1000, 1880}.
Rect BrowserPage::SafeArea(int width, int height, double scale) {
    const float top = float(PageInset(0) * scale), right = float(PageInset(1) * scale);
    const float bottom = float(PageInset(2) * scale), left = float(PageInset(3) * scale);
    const float w = std::max(1.0f, float(width) - left - right);
    const float h = std::max(1.0f, float(height) - top - bottom);
    return {left, bottom, w, h};
}

bool BrowserPage::Online() { return PageOnline() != 0; }

void BrowserPage::Download(const std::string& path) { PageDownload(path.c_str()); }

void BrowserPage::OpenURL(const std::string& url) { PageOpen(url.c_str()); }

// The browser switches asynchronously and may refuse, so Fullscreen() can still give the old state
// just afterwards.
void BrowserPage::SetFullscreen(bool on) { PageSetFullscreen(on ? 1 : 0); }

bool BrowserPage::Fullscreen() { return PageFullscreen() != 0; }

}  // namespace rh
