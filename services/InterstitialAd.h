#pragma once
#include <string>

#include "platform/ads/IAdvertLoadListener.h"
#include "platform/ads/IAdvertShowListener.h"
#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class MainMenu;

// A further advert unit; showing it to any end restarts the advert play time. Nothing in the
// game shows it on its own: a button of a scene may.
class InterstitialAd : public Behaviour, public IAdvertLoadListener, public IAdvertShowListener {
public:
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";
    std::string _adUnitId;
    Ref<MainMenu> _mainMenu;  // kept for the scene's wiring; not used

    static void Fields(FieldBinder<InterstitialAd>& f);
    static void Methods(MethodBinder<InterstitialAd>& m) {
        m("LoadAd", &InterstitialAd::LoadAd);
        m("ShowAd", &InterstitialAd::ShowAd);
    }

    void Awake() override;
    void Start() override;
    bool WantsUpdate() const override { return false; }

    void LoadAd();
    void ShowAd();

    void OnAdvertLoaded(const std::string&) override {}
    void OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;
    void OnAdvertShowStarted(const std::string&) override {}
    void OnAdvertShowClicked(const std::string&) override {}
    void OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) override;
    void OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                            const std::string& message) override;

    // Whether this build runs on an iPhone.
    static bool OnIPhone();
};

}  // namespace rh
