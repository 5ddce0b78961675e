#pragma once
#include <string>

#include "platform/core/EngineSystem.h"
#include "platform/ui/Rect.h"

namespace rh {

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

// The device the game runs on: its screen, its safe area (the full screen on desktop; the
// setting --safe-area x,y,w,h simulates a notch), internet reachability (any interface
// other than loopback up; --no-internet forces none), opening an address in the system
// browser (logged only when headless) and quitting.
class Device : public EngineSystem {
public:
    void Attach(Engine& engine) override;  // reads and checks the settings

    int screenWidth() const;
    int screenHeight() const;
    // Pixels, lower-left origin.
    Rect safeArea() const;
    NetworkReachability internetReachability() const;
    // Airplane mode: no reachability until switched back (tests, and --no-internet).
    void SetNoInternet(bool none) { noInternet_ = none; }
    void OpenURL(const std::string& url);
    void Quit();

    // The checked "x,y,w,h"; false for anything else (then the full screen is used).
    static bool ParseSafeArea(const std::string& text, Rect& out);
    // Whether any interface other than loopback is up.
    static bool AnyNetworkUp();

private:
    bool hasSafeArea_ = false;
    Rect safeArea_;
    bool noInternet_ = false;
};

}  // namespace rh
