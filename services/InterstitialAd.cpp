#include "services/InterstitialAd.h"

#include <stdexcept>

#include "game/MainMenu.h"
#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/AdvertSettings.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace rh {

void InterstitialAd::Fields(FieldBinder<InterstitialAd>& f) {
    f("_androidAdUnitId", &InterstitialAd::_androidAdUnitId);
    f("_iOsAdUnitId", &InterstitialAd::_iOsAdUnitId);
    f("_mainMenu", &InterstitialAd::_mainMenu);
}

bool InterstitialAd::OnIPhone() {
#if defined(__APPLE__) && TARGET_OS_IPHONE
    return true;
#else
    return false;
#endif
}

void InterstitialAd::Awake() {
    AdvertSettings::Override(engine(), "ads-interstitial-android", _androidAdUnitId);
    AdvertSettings::Override(engine(), "ads-interstitial-ios", _iOsAdUnitId);
    _adUnitId = OnIPhone() ? _iOsAdUnitId : _androidAdUnitId;
}

void InterstitialAd::Start() {
    try {
        LoadAd();
    } catch (const std::exception&) {
        log().Warning("Ads NOt Loaded");
    }
}

void InterstitialAd::LoadAd() {
    log().Debug("Loading Ad: " + _adUnitId);
    AdvertService* service = AdvertSettings::Service(engine());
    if (!service) throw std::runtime_error("no advert service");
    service->Load(_adUnitId, this);
}

void InterstitialAd::ShowAd() {
    log().Debug("Showing Ad: " + _adUnitId);
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Show(_adUnitId, this);
    else
        OnAdvertShowFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void InterstitialAd::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                        const std::string& message) {
    log().Warning("Error loading Ad Unit: " + unitId + " - " + ToString(error) + " - " + message);
}

void InterstitialAd::OnAdvertShowCompleted(const std::string&, AdvertCompletion) {
    engine().System<PlayerPrefs>()->SetFloat("AdsTimer", 0.0f);
}

void InterstitialAd::OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                        const std::string& message) {
    log().Warning("Error showing Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
}

}  // namespace rh
