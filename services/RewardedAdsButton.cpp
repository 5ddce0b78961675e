#include "services/RewardedAdsButton.h"

#include <stdexcept>

#include "game/ScoreManager.h"
#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "services/AdvertSettings.h"

namespace rh {

void RewardedAdsButton::Fields(FieldBinder<RewardedAdsButton>& f) {
    f("_showAdButton", &RewardedAdsButton::_showAdButton);
    f("_androidAdUnitId", &RewardedAdsButton::_androidAdUnitId);
    f("_iOSAdUnitId", &RewardedAdsButton::_iOSAdUnitId);
}

void RewardedAdsButton::Awake() {
    AdvertSettings::Override(engine(), "ads-rewarded-android", _androidAdUnitId);
    AdvertSettings::Override(engine(), "ads-rewarded-ios", _iOSAdUnitId);
    _adUnitId = _androidAdUnitId;
}

void RewardedAdsButton::Start() {
    try {
        LoadAd();
    } catch (const std::exception&) {
        log().Warning("Ads Not Loaded");
    }
    scoreManager = engine().FindObjectOfType<ScoreManager>();
}

void RewardedAdsButton::Update() {
    totalCoins = engine().System<PlayerPrefs>()->GetInt("Coin");
}

void RewardedAdsButton::LoadAd() {
    log().Debug("Loading Ad: " + _adUnitId);
    AdvertService* service = AdvertSettings::Service(engine());
    if (!service) throw std::runtime_error("no advert service");
    service->Load(_adUnitId, this);
}

void RewardedAdsButton::ShowAd() {
    if (_showAdButton) _showAdButton->SetInteractable(false);
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Show(_adUnitId, this);
    else
        OnAdvertShowFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void RewardedAdsButton::OnAdvertLoaded(const std::string& unitId) {
    log().Debug("Ad Loaded: " + unitId);
    if (unitId != _adUnitId || !_showAdButton) return;
    _showAdButton->onClick.AddListener(this, &RewardedAdsButton::ShowAd);
    _showAdButton->SetInteractable(true);
}

void RewardedAdsButton::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                           const std::string& message) {
    log().Warning("Error loading Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
}

void RewardedAdsButton::OnAdvertShowCompleted(const std::string& unitId,
                                              AdvertCompletion completion) {
    if (unitId != _adUnitId || completion != AdvertCompletion::Completed) return;
    log().Debug("Rewarded advert completed: " + unitId);
    PlayerPrefs& prefs = *engine().System<PlayerPrefs>();
    prefs.SetInt("Coin", totalCoins + kReward);
    prefs.SetFloat("AdsTimer", 0.0f);
    if (_showAdButton) _showAdButton->SetInteractable(false);
    if (scoreManager) scoreManager->FinalTotalCoinUIAnimEvent.Invoke();
}

void RewardedAdsButton::OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                           const std::string& message) {
    log().Warning("Error showing Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
}

void RewardedAdsButton::OnDestroy() {
    if (_showAdButton) _showAdButton->onClick.RemoveAllListeners();
}

}  // namespace rh
