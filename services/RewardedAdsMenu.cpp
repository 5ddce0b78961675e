#include "services/RewardedAdsMenu.h"

#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/AdvertSettings.h"

namespace rh {

void RewardedAdsMenu::Awake() {
    AdvertSettings::Override(engine(), "ads-rewarded-android", _androidAdUnitId);
    AdvertSettings::Override(engine(), "ads-rewarded-ios", _iOSAdUnitId);
    _adUnitId = _androidAdUnitId;
}

void RewardedAdsMenu::Start() {
    StartAds.AddListener(this, &RewardedAdsMenu::ShowAd);
}

void RewardedAdsMenu::LoadAd() {
    log().Debug("Loading Ad: " + _adUnitId);
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Load(_adUnitId, this);
    else
        OnAdvertLoadFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void RewardedAdsMenu::ShowAd() {
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Show(_adUnitId, this);
    else
        OnAdvertShowFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void RewardedAdsMenu::OnAdvertLoaded(const std::string& unitId) {
    log().Debug("Ad Loaded: " + unitId);
}

void RewardedAdsMenu::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                         const std::string& message) {
    log().Warning("Error loading Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
    ResetPlayTime();
}

void RewardedAdsMenu::OnAdvertShowCompleted(const std::string& unitId,
                                            AdvertCompletion completion) {
    if (unitId != _adUnitId || completion != AdvertCompletion::Completed) return;
    log().Debug("Rewarded advert completed: " + unitId);
    ResetPlayTime();
}

void RewardedAdsMenu::OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                         const std::string& message) {
    log().Warning("Error showing Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
    ResetPlayTime();
}

void RewardedAdsMenu::ResetPlayTime() {
    engine().System<PlayerPrefs>()->SetFloat("AdsTimer", 0.0f);
}

}  // namespace rh
