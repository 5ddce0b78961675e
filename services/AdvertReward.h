#pragma once
#include <string>

#include "platform/ads/IAdvertShowListener.h"
#include "platform/core/Ref.h"

namespace rh {

class Engine;
class RewardedAdsButton;

// The coins of one final-panel advert, held by the advert service for as long as the show can
// answer. It pays when the advert completes even if the level (and its button) went in the
// same frame; the button, while it is still there, only shows the payment.
class AdvertReward : public IAdvertShowListener {
public:
    AdvertReward(Engine& engine, RewardedAdsButton& button);

    void OnAdvertShowStarted(const std::string& unitId) override;
    void OnAdvertShowClicked(const std::string& unitId) override;
    void OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) override;
    void OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;

private:
    Engine& engine_;
    std::string unitId_;
    Ref<RewardedAdsButton> button_;
    bool paid_ = false;
};

}  // namespace rh
