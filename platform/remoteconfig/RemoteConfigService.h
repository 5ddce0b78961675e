#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/EngineSystem.h"
#include "platform/core/Event.h"
#include "platform/remoteconfig/AppConfig.h"
#include "platform/remoteconfig/ConfigFetcher.h"
#include "platform/remoteconfig/ConfigResponse.h"

namespace rh {

// Remote configuration as an engine facility. A fetch runs on a worker: HTTP GET of the
// "config-url" setting (else the address the network client names beside its server), within
// "config-timeout" seconds (default 5). A good answer is kept in the data folder
// ("remote-config.json"); a failed one is answered from that cache, else with an empty
// configuration. Completion is delivered in BeginFrame, on the main thread. A failure is
// logged once, not again until it changes or a fetch succeeds.
class RemoteConfigService : public EngineSystem {
public:
    static constexpr const char* kCacheFileName = "remote-config.json";
    static constexpr double kDefaultTimeout = 5.0;

    RemoteConfigService();
    ~RemoteConfigService() override;

    void Attach(Engine& engine) override;
    void BeginFrame() override;

    // The attribute structures are the caller's; nothing of them is sent today.
    template <class UserAttributes, class AppAttributes>
    void FetchConfigs(const UserAttributes&, const AppAttributes&) {
        RequestFetch();
    }
    void RequestFetch();

    Event<const ConfigResponse&> FetchCompleted;
    // The configuration of the last finished fetch.
    const AppConfig& appConfig() const { return config_; }
    // Fetches asked for and not yet delivered.
    int pendingFetches() const { return fetcher_->pending(); }

    std::string ConfigUrl() const;

private:
    void Deliver(ConfigFetcher::Result& result);
    void Report(const std::string& failure, ConfigOrigin origin);

    std::unique_ptr<ConfigFetcher> fetcher_;
    AppConfig config_;
    std::filesystem::path cacheFile_;
    double timeout_ = kDefaultTimeout;
    std::string lastFailure_;
    std::string lastCacheTrouble_;
};

}  // namespace rh
