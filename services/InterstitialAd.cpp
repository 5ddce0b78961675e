/*
 * Picks the unit for the device, tries to load it at start, and leaves showing to whoever calls
 * ShowAd. A missing advert service is only a warning at start.
 */
#include "services/InterstitialAd.h"

#include <stdexcept>

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace rh {

void InterstitialAd::Fields(FieldBinder<InterstitialAd>& f) {
    f("_androidAdUnitId", &InterstitialAd::_androidAdUnitId);
    f("_iOsAdUnitId", &InterstitialAd::_iOsAdUnitId);
}

bool InterstitialAd::OnIPhone() {
#if defined(__APPLE__) && TARGET_OS_IPHONE
    return true;
#else
    return false;
#endif
}

void InterstitialAd::Awake() {
    ChooseUnit("ads-interstitial-android", _androidAdUnitId, "ads-interstitial-ios", _iOsAdUnitId,
               OnIPhone());
}

void InterstitialAd::Start() {
    try {
        LoadAd();
    } catch (const std::exception&) {
        log().Warning("Ads NOt Loaded");
    }
}

void InterstitialAd::LoadAd() {
    // Start catches this; any other caller of LoadAd has to expect it.
    if (!RequestLoad()) throw std::runtime_error("no advert service");
}

void InterstitialAd::ShowAd() {
    log().Debug("Showing Ad: " + _adUnitId);
    RequestShow();
}

void InterstitialAd::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                        const std::string& message) {
    log().Warning("Error loading Ad Unit: " + unitId + " - " + ToString(error) + " - " + message);
}

void InterstitialAd::OnAdvertShowCompleted(const std::string&, AdvertCompletion) {
    // The completion state is not looked at, so a skipped advert resets the timer too.
    engine().System<PlayerPrefs>()->SetFloat("AdsTimer", 0.0f);
}

}  // namespace rh
