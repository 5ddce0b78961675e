/*
 * Sets the panel's visibility afresh on each Update from the device's reachability, counting a
 * missing device facility as offline.
 */
#include "services/CheckConnection.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"

namespace rh {

void CheckConnection::Update() {
    const Device* device = engine().System<Device>();
    const bool offline =
        !device || device->internetReachability() == NetworkReachability::NotReachable;
    if (connectionPanel) connectionPanel->SetActive(offline);
}

}  // namespace rh
