#pragma once
#include <string>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Ref.h"
#include "services/AdvertUnit.h"

namespace rh {

class Button;
class ScoreManager;

// The level's final-panel advert: once loaded its button can be pressed, and a watched
// advert pays 50 coins. The button is used once: it stays off after the advert starts. The
// payment itself is an AdvertReward the advert service holds, so it does not depend on this
// button outliving the advert.
class RewardedAdsButton : public AdvertUnit {
public:
    static constexpr int kReward = 50;

    Ref<Button> _showAdButton;
    std::string _androidAdUnitId = "Rewarded_Android";
    std::string _iOSAdUnitId = "Rewarded_iOS";
    int totalCoins = 0;
    Ref<ScoreManager> scoreManager;

    static void Fields(FieldBinder<RewardedAdsButton>& f);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadAd();
    void ShowAd();

    void OnAdvertLoaded(const std::string& unitId) override;
    // The reward was paid: the button stays off and the level shows the new balance.
    void ShowRewardPaid();
};

}  // namespace rh
