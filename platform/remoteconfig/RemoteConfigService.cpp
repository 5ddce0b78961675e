/*
 * Queues configuration fetches on a background fetcher and hands their results to the engine's
 * thread. Attach has to run first, since it sets the cache path and timeout that RequestFetch
 * copies into each request. BeginFrame drains the finished results in order, and Deliver logs,
 * replaces the current configuration and only then tells the listeners, so a listener reading
 * appConfig sees the new values.
 */
#include "platform/remoteconfig/RemoteConfigService.h"

#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"

namespace rh {

RemoteConfigService::RemoteConfigService() : fetcher_(std::make_unique<ConfigFetcher>()) {}

RemoteConfigService::~RemoteConfigService() = default;

void RemoteConfigService::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    const Settings& s = engine.settings();
    cacheFile_ = PlayerPrefs::DataDirectory(s.Get("data-dir")) / kCacheFileName;
    if (s.Has("config-timeout")) {
        // The fallback of -1 lies outside the accepted range, so it ends in the error branch and
        // timeout_ keeps its default.
        const float t = s.GetFloat("config-timeout", -1.0f);
        if (t > 0.0f && t <= 600.0f)
            timeout_ = t;
        else
            engine.log().Error("setting \"config-timeout\": \"" + s.Get("config-timeout") +
                               "\" is not a number of seconds in (0, 600]; using " +
                               std::to_string(int(kDefaultTimeout)));
    }
}

std::string RemoteConfigService::ConfigUrl() const {
    // A non-empty setting wins over the network client's address. With neither, the URL is empty
    // and RequestFetch still submits it.
    const std::string url = engine().settings().Get("config-url", "");
    if (!url.empty()) return url;
    const NetClient* net = engine().System<NetClient>();
    return net ? net->ServerConfigUrl() : "";
}

void RemoteConfigService::RequestFetch() {
    ConfigFetcher::Request request;
    request.url = ConfigUrl();
    request.timeoutSeconds = timeout_;
    request.cacheFile = cacheFile_;
    fetcher_->Submit(std::move(request));
}

void RemoteConfigService::BeginFrame() {
    for (ConfigFetcher::Result& result : fetcher_->TakeFinished()) Deliver(result);
}

void RemoteConfigService::Deliver(ConfigFetcher::Result& result) {
    Report(result.failure, result.origin);
    if (!result.cacheTrouble.empty() && result.cacheTrouble != lastCacheTrouble_)
        engine().log().Warning("remote config: " + result.cacheTrouble);
    // Stored even when empty, so the same trouble is logged again if it returns after a delivery
    // without it.
    lastCacheTrouble_ = result.cacheTrouble;
    config_ = AppConfig(std::move(result.document),
                        [this](const std::string& line) { engine().log().Warning(line); });
    ConfigResponse response;
    response.requestOrigin = result.origin;
    response.failure = result.failure;
    FetchCompleted.Invoke(response);
}

void RemoteConfigService::Report(const std::string& failure, ConfigOrigin origin) {
    if (failure.empty()) {
        if (!lastFailure_.empty()) engine().log().Info("remote config: fetched again");
        lastFailure_.clear();
        return;
    }
    // Only the failure text is compared, so a switch from the cache to the defaults with the same
    // failure stays silent.
    if (failure == lastFailure_) return;
    lastFailure_ = failure;
    engine().log().Warning("remote config: " + failure + "; answering from " +
                           (origin == ConfigOrigin::Cached ? "the cache" : "the defaults"));
}

}  // namespace rh
