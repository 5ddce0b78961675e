#pragma once

#include <cstdint>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;
class IOnlineLobby;

// Compares this build's version with the newest published one; an outdated build shows the
// update panel and leaves the online lobby once.
class GameVersionManager : public Behaviour {
public:
    Ref<GameObject> updatePanel;
    std::int32_t gameVersion = 1;
    std::int32_t newVersion = 0;
    bool isDisconnected = false;
    Ref<IOnlineLobby> OMM;

    static void Fields(FieldBinder<GameVersionManager>& f) {
        f("updatePanel", &GameVersionManager::updatePanel);
        f("gameVersion", &GameVersionManager::gameVersion);
    }

    void Awake() override;
    void Start() override;
    void Update() override;

    void SetGameVersion(std::int32_t num) { newVersion = num; }
};

}  // namespace rh
