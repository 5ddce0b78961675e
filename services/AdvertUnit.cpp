/*
 * Holds the steps the advert components share: choose the identifier, ask the service to load it,
 * then to show it, with this object as listener for both. ChooseUnit must come first, since the
 * requests use whatever _adUnitId holds at that moment. The outcome arrives later through the
 * listener methods.
 */
#include "services/AdvertUnit.h"

#include "platform/ads/AdvertService.h"
#include "platform/core/Engine.h"
#include "services/AdvertSettings.h"

namespace rh {

void AdvertUnit::ChooseUnit(const char* androidKey, std::string& android, const char* iosKey,
                            std::string& ios, bool onIos) {
    AdvertSettings::Override(engine(), androidKey, android);
    AdvertSettings::Override(engine(), iosKey, ios);
    _adUnitId = onIos ? ios : android;
}

bool AdvertUnit::RequestLoad() {
    log().Debug("Loading Ad: " + _adUnitId);
    AdvertService* service = AdvertSettings::Service(engine());
    if (!service) return false;
    service->Load(_adUnitId, this);
    // True means only that the request was handed over, not that an advert is ready.
    return true;
}

// The failure method is virtual, so a derived class's override also handles a missing service,
// before this call returns.
void AdvertUnit::RequestShow() {
    if (AdvertService* service = AdvertSettings::Service(engine()))
        service->Show(_adUnitId, this);
    else
        OnAdvertShowFailed(_adUnitId, AdvertError::NotSupported, "no advert service");
}

void AdvertUnit::OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                    const std::string& message) {
    log().Warning("Error loading Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
}

void AdvertUnit::OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                    const std::string& message) {
    log().Warning("Error showing Ad Unit " + unitId + ": " + ToString(error) + " - " + message);
}

}  // namespace rh
