/*
 * Answers questions about the host machine from whichever source is live. Attach reads the
 * settings once and keeps a checked safe-area override and the no-internet flag. Screen size comes
 * from the render system when there is one and from the settings otherwise, and the safe area
 * falls back to that size. Reachability scans the network interfaces at each call, or asks the
 * page in the browser build, unless the flag forces none.
 */
#include "platform/device/Device.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cmath>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"

#ifdef __EMSCRIPTEN__
#include "platform/device/BrowserPage.h"
#include "platform/render/BrowserCanvas.h"
#endif

namespace rh {

void Device::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    const Settings& s = engine.settings();
    noInternet_ = s.GetBool("no-internet");
    if (s.Has("safe-area")) {
        hasSafeArea_ = ParseSafeArea(s.Get("safe-area"), safeArea_);
        if (!hasSafeArea_)
            engine.log().Error(
                "--safe-area \"" + s.Get("safe-area") +
                "\": expected x,y,w,h in pixels (w and h above 0); using the full screen");
    }
}

bool Device::ParseSafeArea(const std::string& text, Rect& out) {
    std::stringstream in(text);
    float v[4];
    for (int i = 0; i < 4; ++i) {
        std::string part;
        if (!std::getline(in, part, ',')) return false;
        try {
            size_t used = 0;
            v[i] = std::stof(part, &used);
            // stof stops at the first character it cannot use, so "10px" would pass as 10;
            // comparing the consumed length with the whole part rejects it.
            if (used != part.size()) return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Text left after the fourth number makes the whole setting invalid: "0,0,800,600,5" still
    // holds "5" here.
    std::string rest;
    if (std::getline(in, rest)) return false;
    // stof accepts "nan" and "inf". A NaN would slip through the range check below, because its
    // comparisons are all false.
    for (float x : v)
        if (!std::isfinite(x)) return false;
    if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0) return false;
    // Written only after all checks have passed, so a rejected text leaves the caller's rectangle
    // as it was.
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

int Device::screenWidth() const {
    if (auto* r = engine().System<RenderSystem>()) return r->width();
    return engine().settings().GetInt("width", 1280);
}

int Device::screenHeight() const {
    if (auto* r = engine().System<RenderSystem>()) return r->height();
    return engine().settings().GetInt("height", 720);
}

Rect Device::safeArea() const {
    if (hasSafeArea_) return safeArea_;
#ifdef __EMSCRIPTEN__
    if (auto* r = engine().System<RenderSystem>(); r && !r->headless())
        return BrowserPage::SafeArea(screenWidth(), screenHeight(), BrowserCanvas::Scale());
#endif
    return {0.0f, 0.0f, float(screenWidth()), float(screenHeight())};
}

bool Device::AnyNetworkUp() {
#ifdef __EMSCRIPTEN__
    return BrowserPage::Online();
#endif
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(a->ifa_flags & IFF_RUNNING)) continue;
        int family = a->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            up = true;
            break;
        }
    }
    // The loop leaves by break rather than return so that the list from getifaddrs is freed on
    // both outcomes.
    freeifaddrs(list);
    return up;
}

NetworkReachability Device::internetReachability() const {
    if (noInternet_) return NetworkReachability::NotReachable;
    return AnyNetworkUp() ? NetworkReachability::ReachableViaLocalAreaNetwork
                          : NetworkReachability::NotReachable;
}

void Device::OpenURL(const std::string& url) {
    auto* render = engine().System<RenderSystem>();
    if (!render || render->headless()) {
        engine().log().Info("Open URL (headless, not opened): " + url);
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0)
        engine().log().Warning("Open URL " + url + " failed: " + SDL_GetError());
}

void Device::Quit() {
    engine().RequestQuit();
}

}  // namespace rh
