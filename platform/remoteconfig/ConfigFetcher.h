#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/remoteconfig/ConfigOrigin.h"

namespace httplib {
class Client;
}

namespace rh {

// Fetches configuration documents on a worker thread, one request after another: an HTTP GET
// with a time limit, then the on-disk cache when that fails. Nothing here touches the engine;
// the owner collects finished fetches on its own thread.
class ConfigFetcher {
public:
    // A configuration is a few keys; anything far larger is refused rather than held.
    static constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

    struct Request {
        std::string url;  // http://host[:port]/path
        double timeoutSeconds = 5.0;
        std::filesystem::path cacheFile;  // empty: no cache
    };
    struct Result {
        ConfigOrigin origin = ConfigOrigin::Default;
        nlohmann::json document = nlohmann::json::object();
        std::string failure;       // why the remote answer was not used
        std::string cacheTrouble;  // why the cache could not be read or written
    };

    ConfigFetcher();
    ~ConfigFetcher();
    ConfigFetcher(const ConfigFetcher&) = delete;
    ConfigFetcher& operator=(const ConfigFetcher&) = delete;

    void Submit(Request request);
    // Finished fetches, oldest first.
    std::vector<Result> TakeFinished();
    // Requests submitted and not yet taken back.
    int pending() const;

    // Splits "http://host[:port]/path"; false with `error` for anything else.
    static bool SplitUrl(const std::string& url, std::string& origin, std::string& path,
                         std::string& error);

private:
#ifdef __EMSCRIPTEN__
    struct BrowserFetch;
    void StartNext();
    void Finish(const BrowserFetch& job, int status, const char* data, std::uint64_t size);
    BrowserFetch* fetching_ = nullptr;
#endif
    void Run();
    Result Fetch(const Request& request);
    // The request under way, so a shutdown can cut it short; false once shutting down.
    bool SetActive(httplib::Client* client);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    std::vector<Result> finished_;
    int inFlight_ = 0;
    bool stop_ = false;
    std::mutex activeMutex_;
    httplib::Client* active_ = nullptr;
    bool shuttingDown_ = false;
    std::thread worker_;
};

}  // namespace rh
