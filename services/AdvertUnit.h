#pragma once
#include <string>

#include "platform/ads/IAdvertLoadListener.h"
#include "platform/ads/IAdvertShowListener.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// One advert unit a component loads and shows through the engine's advert service, hearing
// back as its listener. Results it has nothing to do with are ignored; failures are logged.
class AdvertUnit : public Behaviour, public IAdvertLoadListener, public IAdvertShowListener {
public:
    std::string _adUnitId;

    // Each unit's buttons may load and show it.
    template <class Unit>
    static void Methods(MethodBinder<Unit>& m) {
        m("LoadAd", &Unit::LoadAd);
        m("ShowAd", &Unit::ShowAd);
    }

    void OnAdvertLoaded(const std::string&) override {}
    void OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;
    void OnAdvertShowStarted(const std::string&) override {}
    void OnAdvertShowClicked(const std::string&) override {}
    void OnAdvertShowCompleted(const std::string&, AdvertCompletion) override {}
    void OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;

protected:
    // The settings may replace both identifiers; the unit is the one for this device.
    void ChooseUnit(const char* androidKey, std::string& android, const char* iosKey,
                    std::string& ios, bool onIos);
    // Logs the load and asks the service; false when the build has no advert service.
    bool RequestLoad();
    // Shows the unit; without an advert service the show fails at once.
    void RequestShow();
};

}  // namespace rh
