/*
 * Requests the remote configuration and passes its "Version" number to the GameVersionManager,
 * which Start looks up before the first fetch. The answer comes back through ApplyChanges, which
 * drops a response of any origin but Remote.
 */
#include "services/RemoteConfigManager.h"

#include "platform/core/Engine.h"
#include "platform/remoteconfig/RemoteConfigService.h"
#include "services/GameVersionManager.h"

namespace rh {

RemoteConfigService* RemoteConfigManager::service() const {
    return engine().System<RemoteConfigService>();
}

void RemoteConfigManager::Start() {
    GVM = engine().FindObjectOfType<GameVersionManager>();
    FetchRemoteConfig();
}

void RemoteConfigManager::FetchRemoteConfig() {
    RemoteConfigService* remote = service();
    if (!remote) {
        log().Warning("RemoteConfigManager: no remote configuration facility; nothing fetched");
        return;
    }
    // Added before the request, so an answer given during the call itself is still heard.
    remote->FetchCompleted.AddListener(this, &RemoteConfigManager::ApplyChanges);
    remote->FetchConfigs(userAttributes{}, appAttributes{});
    log().Debug("Fetch Sample");
}

void RemoteConfigManager::ApplyChanges(const ConfigResponse& response) {
    if (response.requestOrigin == ConfigOrigin::Remote) SetGameVersion();
}

void RemoteConfigManager::SetGameVersion() {
    if (!GVM) {
        log().Warning("RemoteConfigManager: no GameVersionManager in the scene");
        return;
    }
    // An answer without the key gives 0, which is below the default gameVersion of 1, so no update
    // is asked for.
    GVM->SetGameVersion(service()->appConfig().GetInt("Version", 0));
}

}  // namespace rh
