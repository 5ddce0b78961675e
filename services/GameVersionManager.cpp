/*
 * Compares two version numbers each frame; they start equal, so nothing happens until
 * SetGameVersion brings a higher one.
 */
#include "services/GameVersionManager.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "services/IOnlineLobby.h"

namespace rh {

void GameVersionManager::Awake() {
    isDisconnected = false;
    newVersion = gameVersion;
}

void GameVersionManager::Start() {
    OMM = engine().FindObjectOfType<IOnlineLobby>();
}

void GameVersionManager::Update() {
    if (gameVersion >= newVersion) return;
    if (updatePanel) updatePanel->SetActive(true);
    if (isDisconnected) return;
    if (OMM)
        OMM->LeaveLobby();
    else
        log().Warning("GameVersionManager: an update is required but the scene has no lobby");
    // Set even without a lobby, so the warning is logged once, while the panel is reactivated each
    // frame.
    isDisconnected = true;
}

}  // namespace rh
