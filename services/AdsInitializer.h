#pragma once
#include <string>

#include "platform/ads/IAdvertInitListener.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// Starts the advert service once per run (from the menu or, when a run starts there, the
// level), and loads the menu's advert when it is ready.
class AdsInitializer : public Behaviour, public IAdvertInitListener {
public:
    std::string _androidGameId;
    std::string _iOSGameId;
    bool _testMode = true;
    std::string _gameId;

    static void Fields(FieldBinder<AdsInitializer>& f) {
        f("_androidGameId", &AdsInitializer::_androidGameId);
        f("_iOSGameId", &AdsInitializer::_iOSGameId);
        f("_testMode", &AdsInitializer::_testMode);
    }

    void Awake() override;
    bool WantsUpdate() const override { return false; }

    void OnInitialisationComplete() override;
    void OnInitialisationFailed(AdvertError error, const std::string& message) override;
};

}  // namespace rh
