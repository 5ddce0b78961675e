/*
 * Asks for the remote configuration and, when the answer event fires, passes its values to the
 * version check and the main menu. Where the answer came from decides which values are passed on.
 */
#include "services/RemoteConfigManager.h"

#include "game/MainMenu.h"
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
    // Listening starts before the fetch, so an answer raised during the call itself is still
    // heard.
    remote->FetchCompleted.AddListener(this, &RemoteConfigManager::ApplyChanges);
    remote->FetchConfigs(userAttributes{}, appAttributes{});
    log().Debug("Fetch Sample");
}

void RemoteConfigManager::ApplyChanges(const ConfigResponse& response) {
    if (response.requestOrigin == ConfigOrigin::Remote) SetGameVersion();
    // The store page may also come from the copy kept of the last good answer.
    if (response.requestOrigin != ConfigOrigin::Default) SetStorePage();
}

void RemoteConfigManager::SetStorePage() {
    const std::string url = service()->appConfig().GetString(MainMenu::kStoreUrlKey, "");
    // An absent key reads as empty, and the menu then keeps the page it has.
    if (url.empty()) return;
    if (auto* menu = engine().FindObjectOfType<MainMenu>()) menu->SetStoreUrl(url);
}

void RemoteConfigManager::SetGameVersion() {
    if (!GVM) {
        log().Warning("RemoteConfigManager: no GameVersionManager in the scene");
        return;
    }
    // An absent key gives 0, which a build at version 1 already satisfies, so no update is
    // demanded.
    GVM->SetGameVersion(service()->appConfig().GetInt("Version", 0));
}

}  // namespace rh
