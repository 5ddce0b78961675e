#pragma once

#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class GameVersionManager;
class RemoteConfigService;
struct ConfigResponse;

// Fetches the remote configuration at start and before every quick match, and hands a freshly
// fetched "Version" to the version check (cached or default answers leave it alone) and a
// fetched or cached "StoreUrl" to the main menu's store page.
class RemoteConfigManager : public Behaviour {
public:
    // Passed to every fetch; nothing in them yet.
    struct userAttributes {};
    struct appAttributes {};

    Ref<GameVersionManager> GVM;

    static void Methods(MethodBinder<RemoteConfigManager>& m) {
        m("FetchRemoteConfig", &RemoteConfigManager::FetchRemoteConfig);
    }

    // After the lobby, whose connection starts an embedded server that answers the fetch.
    int ExecutionOrder() const override { return 10; }
    bool WantsUpdate() const override { return false; }
    void Start() override;

    void FetchRemoteConfig();

private:
    void ApplyChanges(const ConfigResponse& response);
    void SetGameVersion();
    void SetStorePage();
    RemoteConfigService* service() const;
};

}  // namespace rh
