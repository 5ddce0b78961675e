/*
 * Loads and shows the menu's advert and resets the AdsTimer play time according to the outcome.
 * The load is requested from outside, while a show is triggered by the StartAds event, which Start
 * connects to ShowAd.
 */
#include "services/RewardedAdsMenu.h"

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"

namespace rh {

void RewardedAdsMenu::Awake() {
    ChooseUnit("ads-rewarded-android", _androidAdUnitId, "ads-rewarded-ios", _iOSAdUnitId, false);
}

void RewardedAdsMenu::Start() {
    // StartAds raised before this has run shows nothing.
    StartAds.AddListener(this, &RewardedAdsMenu::ShowAd);
}

// Not called from Start: AdsInitializer calls it once the service is ready. A missing service goes
// through the failure callback instead of throwing, so it is logged and resets the time as well.
void RewardedAdsMenu::LoadAd() {
    if (!RequestLoad())
        OnAdvertLoadFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void RewardedAdsMenu::ShowAd() {
    RequestShow();
}

void RewardedAdsMenu::OnAdvertLoaded(const std::string& unitId) {
    log().Debug("Ad Loaded: " + unitId);
}

void RewardedAdsMenu::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                         const std::string& message) {
    AdvertUnit::OnAdvertLoadFailed(unitId, error, message);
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
    // The base class only logs. RequestShow reports a missing service through this override, so
    // the reset covers that case too.
    AdvertUnit::OnAdvertShowFailed(unitId, error, message);
    ResetPlayTime();
}

void RewardedAdsMenu::ResetPlayTime() {
    engine().System<PlayerPrefs>()->SetFloat("AdsTimer", 0.0f);
}

}  // namespace rh
