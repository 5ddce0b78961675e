#include "services/AdvertReward.h"

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/RewardedAdsButton.h"

namespace rh {

AdvertReward::AdvertReward(Engine& engine, RewardedAdsButton& button)
    : engine_(engine), unitId_(button._adUnitId), button_(&button) {}

void AdvertReward::OnAdvertShowStarted(const std::string&) {}

void AdvertReward::OnAdvertShowClicked(const std::string&) {}

// The balance is the saved one at the moment of paying: the level may have saved its own
// coins since the button last read it.
void AdvertReward::OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) {
    if (paid_ || unitId != unitId_ || completion != AdvertCompletion::Completed) return;
    paid_ = true;
    engine_.log().Debug("Rewarded advert completed: " + unitId);
    PlayerPrefs& prefs = *engine_.System<PlayerPrefs>();
    prefs.SetInt("Coin", prefs.GetInt("Coin") + RewardedAdsButton::kReward);
    prefs.SetFloat("AdsTimer", 0.0f);
    if (button_) button_->ShowRewardPaid();
}

void AdvertReward::OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                      const std::string& message) {
    if (button_)
        button_->OnAdvertShowFailed(unitId, error, message);
    else
        engine_.log().Warning("Error showing Ad Unit " + unitId + ": " + ToString(error) + " - " +
                              message);
}

}  // namespace rh
