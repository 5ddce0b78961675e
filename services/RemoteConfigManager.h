#pragma once

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"
#include "platform/ui/MethodBinder.h"

namespace rh {

class GameVersionManager;
class RemoteConfigService;
struct ConfigResponse;

// Fetches the remote configuration at start and before every quick match, and hands a freshly
// fetched "Version" to the version check. Cached or default answers change nothing.
class RemoteConfigManager : public Behaviour {
public:
    // Passed to every fetch; nothing in them yet.
    struct userAttributes {};
    struct appAttributes {};

    Ref<GameVersionManager> GVM;

    static void Fields(FieldBinder<RemoteConfigManager>& f) { AddMethods(f); }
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
    RemoteConfigService* service() const;
};

}  // namespace rh
