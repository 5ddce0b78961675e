/*
 * Loads a rewarded advert at start and connects the button's click to ShowAd only when that unit
 * reports loaded. ShowAd hands the service an AdvertReward, which saves the coins and then calls
 * back ShowRewardPaid for the display.
 */
#include "services/RewardedAdsButton.h"

#include <memory>
#include <stdexcept>

#include "game/ScoreManager.h"
#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "services/AdvertReward.h"
#include "services/AdvertSettings.h"

namespace rh {

void RewardedAdsButton::Fields(FieldBinder<RewardedAdsButton>& f) {
    f("_showAdButton", &RewardedAdsButton::_showAdButton);
    f("_androidAdUnitId", &RewardedAdsButton::_androidAdUnitId);
    f("_iOSAdUnitId", &RewardedAdsButton::_iOSAdUnitId);
}

void RewardedAdsButton::Awake() {
    ChooseUnit("ads-rewarded-android", _androidAdUnitId, "ads-rewarded-ios", _iOSAdUnitId, false);
}

void RewardedAdsButton::Start() {
    try {
        LoadAd();
    } catch (const std::exception&) {
        log().Warning("Ads Not Loaded");
    }
    // Outside the try block, so the score manager is looked up even when loading failed.
    scoreManager = engine().FindObjectOfType<ScoreManager>();
}

void RewardedAdsButton::Update() {
    totalCoins = engine().System<PlayerPrefs>()->GetInt("Coin");
}

void RewardedAdsButton::LoadAd() {
    if (!RequestLoad()) throw std::runtime_error("no advert service");
}

void RewardedAdsButton::ShowAd() {
    // Switched off before the show is requested, so a second press cannot start another one.
    if (_showAdButton) _showAdButton->SetInteractable(false);
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Show(_adUnitId, std::make_shared<AdvertReward>(engine(), *this));
    else
        OnAdvertShowFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void RewardedAdsButton::OnAdvertLoaded(const std::string& unitId) {
    log().Debug("Ad Loaded: " + unitId);
    // The load may be reported for another unit, which must not enable this button.
    if (unitId != _adUnitId || !_showAdButton) return;
    _showAdButton->onClick.AddListener(this, &RewardedAdsButton::ShowAd);
    _showAdButton->SetInteractable(true);
}

void RewardedAdsButton::ShowRewardPaid() {
    if (_showAdButton) _showAdButton->SetInteractable(false);
    // The coins are already saved when this runs; the event only starts the level's coin display.
    if (scoreManager) scoreManager->FinalTotalCoinUIAnimEvent.Invoke();
}

void RewardedAdsButton::OnDestroy() {
    if (_showAdButton) _showAdButton->onClick.RemoveAllListeners();
}

}  // namespace rh
