#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/remoteconfig/ConfigOrigin.h"

namespace rh {

// Fetches configuration documents on worker threads: an HTTP GET that must be over, answer and
// all, within its time limit, then the on-disk cache when that fails. Each fetch runs on its own
// thread with a watchdog that answers for it at the limit and cuts it off, so a new fetch never
// waits behind a stalled one. Nothing here touches the engine; the owner collects finished
// fetches on its own thread, in the order they finished.
class ConfigFetcher {
public:
    // A configuration is a few keys; anything far larger is refused rather than held.
    static constexpr std::size_t kMaxDocumentBytes = 64 * 1024;
    // Fetches under way at once; one more abandons the oldest, so a stalled endpoint and a
    // player pressing again and again cannot pile up threads.
    static constexpr std::size_t kMaxFlights = 4;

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
    struct Flight;
#ifdef __EMSCRIPTEN__
    // The browser build: its fetch, one request after another, answered on the main thread.
    struct BrowserFetch;
    void StartNext();
    void Finish(const BrowserFetch& job, int status, const char* data, std::uint64_t size);
    std::deque<Request> queue_;
    BrowserFetch* fetching_ = nullptr;
#endif

    void Fly(Flight& flight);
    void Watch(Flight& flight);
    Result Fetch(Flight& flight);
    // The first result of a flight is the one delivered; later ones are dropped.
    void Settle(Flight& flight, Result result);
    // Takes out the flights whose threads are done; the caller holds `mutex_`.
    void Reap(std::vector<std::unique_ptr<Flight>>& over);
    static void Join(std::vector<std::unique_ptr<Flight>>& over);
    // Makes room for one more fetch under the limit; the caller holds `mutex_`.
    void AbandonOldest();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Flight>> flights_;
    std::vector<Result> finished_;
    int inFlight_ = 0;
    unsigned flightCount_ = 0;
};

}  // namespace rh
