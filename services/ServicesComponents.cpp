/*
 * Puts the service components into a registry in a single call, pairing each class with the string
 * it is registered under.
 */
#include "services/ServicesComponents.h"

#include "platform/assets/ComponentRegistry.h"
#include "services/AdsInitializer.h"
#include "services/CheckConnection.h"
#include "services/GameVersionManager.h"
#include "services/InterstitialAd.h"
#include "services/RemoteConfigManager.h"
#include "services/RewardedAdsButton.h"
#include "services/RewardedAdsMenu.h"
#include "services/ScreenSafeArea.h"
#include "services/ScreenShot.h"

namespace rh {

void RegisterServicesComponents(ComponentRegistry& registry) {
    // The name is spelled out apart from the type, so renaming a class leaves its registered
    // string as it was; a new component needs its own include and its own line here.
    registry.Register<AdsInitializer>("AdsInitializer");
    registry.Register<RewardedAdsMenu>("RewardedAdsMenu");
    registry.Register<RewardedAdsButton>("RewardedAdsButton");
    registry.Register<InterstitialAd>("InterstitialAd");
    registry.Register<ScreenSafeArea>("ScreenSafeArea");
    registry.Register<ScreenShot>("ScreenShot");
    registry.Register<RemoteConfigManager>("RemoteConfigManager");
    registry.Register<GameVersionManager>("GameVersionManager");
    registry.Register<CheckConnection>("CheckConnection");
}

}  // namespace rh
