/*
 * Keeps the SDL window's drawing size in step with the canvas's layout on the page, and passes
 * downloads and fullscreen requests to the browser's JavaScript. Scale reads the layout size and
 * limits the pixel ratio; DrawingSize and OnePixelPerPixel build on it. Follow registers the
 * browser callbacks, which run OnResize on the window, so the window must outlive them.
 */
#include "platform/render/BrowserCanvas.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace rh {

namespace {
constexpr const char* kCanvas = "#canvas";

void LayoutSize(double& width, double& height) {
    if (emscripten_get_element_css_size(kCanvas, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS ||
        width < 1 || height < 1) {
        // Stands in when the size cannot be read or is below one pixel, so that Scale never
        // divides by zero.
        width = 390;
        height = 844;
    }
}

// Copies the file from Emscripten's file system into a Blob and clicks a temporary link to it. The
// URL is revoked a second later, to let the download begin first.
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

EM_JS(void, PageSetFullscreen, (int on), {
    var d = document, e = d.documentElement;
    if (on) {
        var ask = e.requestFullscreen || e.webkitRequestFullscreen;
        var asked = ask ? ask.call(e) : null;
        if (!ask) console.warn('fullscreen: this browser has none');
        // Older prefixed versions return no promise, hence the test before `catch`.
        if (asked && asked.catch) asked.catch(function(why) { console.warn('fullscreen refused: ' + why.message); });
    } else if (d.fullscreenElement || d.webkitFullscreenElement) {
        (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    }
});

EM_JS(int, PageFullscreen, (), { return (document.fullscreenElement || document.webkitFullscreenElement) ? 1 : 0; });

// The compositor copies the canvas to the screen every frame; unfiltered is the same picture
// when the sizes match, and under a software rasteriser a cheaper copy.
EM_JS(void, ShowUnfiltered, (int on), {
    var canvas = Module['canvas'];
    if (canvas) canvas.style.imageRendering = on ? 'pixelated' : 'auto';
});

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* user) {
    int w = 0, h = 0;
    BrowserCanvas::DrawingSize(w, h);
    SDL_SetWindowSize(static_cast<SDL_Window*>(user), w, h);
    ShowUnfiltered(BrowserCanvas::OnePixelPerPixel());
    return EM_FALSE;
}
}  // namespace

double BrowserCanvas::Scale() {
    double w = 0, h = 0;
    LayoutSize(w, h);
    double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
    // Here the ratio may fall below 1: a 2560 x 1440 layout at ratio 1 has 3686400 pixels, over
    // the 2073600 allowed, so it becomes 0.75 and draws 1920 x 1080.
    if (w * h * ratio * ratio > kMaxPixels) ratio = std::sqrt(kMaxPixels / (w * h));
    return ratio;
}

void BrowserCanvas::DrawingSize(int& width, int& height) {
    double w = 0, h = 0;
    LayoutSize(w, h);
    const double scale = Scale();
    width = std::max(1, int(std::lround(w * scale)));
    height = std::max(1, int(std::lround(h * scale)));
}

bool BrowserCanvas::OnePixelPerPixel() {
    return std::abs(Scale() - emscripten_get_device_pixel_ratio()) < 1e-6;
}

void BrowserCanvas::Follow(SDL_Window* window) {
    // Set once here as well, since no resize event need ever come; the window's size is left alone
    // until one does.
    ShowUnfiltered(OnePixelPerPixel());
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, window, EM_FALSE, OnResize);
    // A turned phone reports the new layout a little after the event on some browsers.
    emscripten_set_orientationchange_callback(
        window, EM_FALSE, [](int, const EmscriptenOrientationChangeEvent*, void* user) {
            return OnResize(0, nullptr, user);
        });
}

void BrowserCanvas::Download(const std::string& path) { PageDownload(path.c_str()); }

void BrowserCanvas::SetFullscreen(bool on) { PageSetFullscreen(on ? 1 : 0); }

bool BrowserCanvas::Fullscreen() { return PageFullscreen() != 0; }

}  // namespace rh
