/*
 * Applies the build's settings over the scene's identifiers and test mode, then starts the advert
 * service with this component as its listener. The service answers through the two callbacks:
 * success loads the menu's advert, failure puts the AdsTimer play time back to 0.
 */
#include "services/AdsInitializer.h"

#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "services/AdvertSettings.h"
#include "services/RewardedAdsMenu.h"

namespace rh {

void AdsInitializer::Awake() {
    AdvertSettings::Override(engine(), "ads-android-game-id", _androidGameId);
    AdvertSettings::Override(engine(), "ads-ios-game-id", _iOSGameId);
    AdvertSettings::Override(engine(), "ads-test-mode", _testMode);
    // Copied after the overrides, so an identifier replaced by a setting is the one passed on.
    _gameId = _androidGameId;
    AdvertService* service = AdvertSettings::Service(engine());
    // An already initialised service is left alone, so a later Awake does not start it again.
    if (service && !service->IsInitialised() && service->IsSupported())
        service->Initialise(_gameId, _testMode, this);
}

void AdsInitializer::OnInitialisationComplete() {
    log().Debug("Advert initialisation complete.");
    // A run started straight in the level has no menu advert; its own button loads its unit.
    if (auto* menu = engine().FindObjectOfType<RewardedAdsMenu>()) menu->LoadAd();
}

void AdsInitializer::OnInitialisationFailed(AdvertError error, const std::string& message) {
    log().Warning("Advert initialisation failed: " + ToString(error) + " - " + message);
    engine().System<PlayerPrefs>()->SetFloat("AdsTimer", 0.0f);
}

}  // namespace rh
