#pragma once
#include <string>

#include "platform/assets/FieldBinder.h"
#include "services/AdvertUnit.h"

namespace rh {

// A further advert unit; showing it to any end restarts the advert play time. Nothing in the
// game shows it on its own: a button of a scene may.
class InterstitialAd : public AdvertUnit {
public:
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";

    static void Fields(FieldBinder<InterstitialAd>& f);

    void Awake() override;
    void Start() override;
    bool WantsUpdate() const override { return false; }

    void LoadAd();
    void ShowAd();

    void OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;
    void OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) override;

    // Whether this build runs on an iPhone.
    static bool OnIPhone();
};

}  // namespace rh
