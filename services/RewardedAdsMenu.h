#pragma once
#include <string>

#include "game/IMenuAdvert.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/Event.h"
#include "services/AdvertUnit.h"

namespace rh {

// The main menu's advert: shown instead of a game start once enough play time has gathered.
// Whatever the advert's end (watched, failed to load, failed to show) the play time starts
// again from 0; only an advert closed early leaves it, so the next start shows it again.
class RewardedAdsMenu : public AdvertUnit, public IMenuAdvert {
public:
    std::string _androidAdUnitId = "Rewarded_Android";
    std::string _iOSAdUnitId = "Rewarded_iOS";
    Event<> StartAds;

    static void Fields(FieldBinder<RewardedAdsMenu>& f) {
        f("_androidAdUnitId", &RewardedAdsMenu::_androidAdUnitId);
        f("_iOSAdUnitId", &RewardedAdsMenu::_iOSAdUnitId);
    }

    void Awake() override;
    void Start() override;
    bool WantsUpdate() const override { return false; }

    void LoadAd();
    void ShowAd();
    void StartAdvert() override { StartAds.Invoke(); }

    void OnAdvertLoaded(const std::string& unitId) override;
    void OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;
    void OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) override;
    void OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;

private:
    void ResetPlayTime();
};

}  // namespace rh
