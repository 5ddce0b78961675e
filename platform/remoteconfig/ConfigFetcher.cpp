#include "platform/remoteconfig/ConfigFetcher.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include "platform/prefs/BrowserStorage.h"
#else
#include <httplib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rh {
namespace {

// Parses a document that must be a JSON object; false with `error` otherwise.
bool ParseObject(const std::string& text, nlohmann::json& out, std::string& error) {
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!out.is_object()) {
        error = "not a JSON object";
        return false;
    }
    return true;
}

#ifndef __EMSCRIPTEN__
void SetTimeouts(httplib::Client& client, double seconds) {
    const double whole = std::floor(seconds);
    const auto sec = static_cast<time_t>(whole);
    const auto usec = static_cast<time_t>((seconds - whole) * 1e6);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}
#endif

// Replaces the cache in one step, so a crash mid-write never leaves half a document.
bool WriteCache(const std::filesystem::path& file, const std::string& text, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            error = temp.string() + ": cannot write the configuration cache";
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        error = file.string() + ": cannot replace the configuration cache: " + ec.message();
        return false;
    }
    return true;
}

void ReadCache(const std::filesystem::path& file, ConfigFetcher::Result& r) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ParseObject(text.str(), r.document, error)) {
        r.document = nlohmann::json::object();
        r.cacheTrouble = file.string() + ": cached configuration ignored: " + error;
        return;
    }
    r.origin = ConfigOrigin::Cached;
}

}  // namespace

#ifndef __EMSCRIPTEN__
ConfigFetcher::ConfigFetcher() : worker_([this] { Run(); }) {}

ConfigFetcher::~ConfigFetcher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    {
        std::lock_guard lock(activeMutex_);
        shuttingDown_ = true;
        if (active_) active_->stop();
    }
    wake_.notify_all();
    worker_.join();
}

void ConfigFetcher::Submit(Request request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
        ++inFlight_;
    }
    wake_.notify_one();
}

std::vector<ConfigFetcher::Result> ConfigFetcher::TakeFinished() {
    std::lock_guard lock(mutex_);
    std::vector<Result> out;
    out.swap(finished_);
    inFlight_ -= static_cast<int>(out.size());
    return out;
}

int ConfigFetcher::pending() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void ConfigFetcher::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        Result result = Fetch(request);
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(result));
    }
}

#endif

bool ConfigFetcher::SplitUrl(const std::string& url, std::string& origin, std::string& path,
                             std::string& error) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) {
        error = "\"" + url + "\" is not an http:// address";
        return false;
    }
    const auto slash = url.find('/', scheme.size());
    origin = url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    if (origin.size() == scheme.size()) {
        error = "\"" + url + "\" names no host";
        return false;
    }
    return true;
}

#ifndef __EMSCRIPTEN__
bool ConfigFetcher::SetActive(httplib::Client* client) {
    std::lock_guard lock(activeMutex_);
    active_ = client;
    return !shuttingDown_;
}

ConfigFetcher::Result ConfigFetcher::Fetch(const Request& request) {
    Result r;
    std::string origin, path;
    if (!SplitUrl(request.url, origin, path, r.failure)) {
        ReadCache(request.cacheFile, r);
        return r;
    }
    httplib::Client client(origin);
    SetTimeouts(client, request.timeoutSeconds);
    if (!SetActive(&client)) {
        SetActive(nullptr);
        r.failure = "shutting down";
        return r;
    }
    std::string body;
    bool tooLarge = false;
    httplib::Result answer = client.Get(path.c_str(), [&](const char* data, std::size_t size) {
        tooLarge = body.size() + size > kMaxDocumentBytes;
        if (!tooLarge) body.append(data, size);
        return !tooLarge;
    });
    SetActive(nullptr);
    std::string error;
    if (tooLarge) {
        r.failure = request.url + ": answer larger than " +
                    std::to_string(kMaxDocumentBytes / 1024) + " KiB";
    } else if (!answer) {
        r.failure = request.url + ": no answer (" + httplib::to_string(answer.error()) + ")";
    } else if (answer->status != 200) {
        r.failure = request.url + ": answered " + std::to_string(answer->status);
    } else if (!ParseObject(body, r.document, error)) {
        r.document = nlohmann::json::object();
        r.failure = request.url + ": " + error;
    } else {
        r.origin = ConfigOrigin::Remote;
        if (!request.cacheFile.empty()) WriteCache(request.cacheFile, body, r.cacheTrouble);
        return r;
    }
    ReadCache(request.cacheFile, r);
    return r;
}

#else
// The browser build: the page's own fetch, one request after another, answered on the main
// thread (no threads here). A fetcher that goes first leaves its answers unclaimed.
struct ConfigFetcher::BrowserFetch {
    ConfigFetcher* owner;
    Request request;
};

ConfigFetcher::ConfigFetcher() = default;

ConfigFetcher::~ConfigFetcher() {
    if (fetching_) fetching_->owner = nullptr;  // its answer is dropped when it comes
}

void ConfigFetcher::Submit(Request request) {
    queue_.push_back(std::move(request));
    ++inFlight_;
    StartNext();
}

std::vector<ConfigFetcher::Result> ConfigFetcher::TakeFinished() {
    std::vector<Result> out;
    out.swap(finished_);
    inFlight_ -= static_cast<int>(out.size());
    return out;
}

int ConfigFetcher::pending() const { return inFlight_; }

void ConfigFetcher::StartNext() {
    if (fetching_ || queue_.empty()) return;
    auto* job = new BrowserFetch{this, std::move(queue_.front())};
    queue_.pop_front();
    std::string origin, path;
    Result r;
    if (!SplitUrl(job->request.url, origin, path, r.failure)) {
        ReadCache(job->request.cacheFile, r);
        finished_.push_back(std::move(r));
        delete job;
        StartNext();
        return;
    }
    fetching_ = job;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0.0, job->request.timeoutSeconds) * 1000);
    attr.userData = job;
    attr.onsuccess = attr.onerror = [](emscripten_fetch_t* fetch) {
        auto* done = static_cast<BrowserFetch*>(fetch->userData);
        if (done->owner) done->owner->Finish(*done, fetch->status, fetch->data, fetch->numBytes);
        emscripten_fetch_close(fetch);
        delete done;
    };
    emscripten_fetch(&attr, job->request.url.c_str());
}

void ConfigFetcher::Finish(const BrowserFetch& job, int status, const char* data,
                           std::uint64_t size) {
    fetching_ = nullptr;
    const Request& request = job.request;
    Result r;
    std::string error;
    if (size > kMaxDocumentBytes) {
        r.failure = request.url + ": answer larger than " +
                    std::to_string(kMaxDocumentBytes / 1024) + " KiB";
    } else if (status == 0) {
        r.failure = request.url + ": no answer (the browser could not reach it in time)";
    } else if (status != 200) {
        r.failure = request.url + ": answered " + std::to_string(status);
    } else if (!ParseObject(std::string(data ? data : "", size), r.document, error)) {
        r.document = nlohmann::json::object();
        r.failure = request.url + ": " + error;
    } else {
        r.origin = ConfigOrigin::Remote;
        if (!request.cacheFile.empty() &&
            WriteCache(request.cacheFile, std::string(data, size), r.cacheTrouble))
            BrowserStorage::Persist();
        finished_.push_back(std::move(r));
        StartNext();
        return;
    }
    ReadCache(request.cacheFile, r);
    finished_.push_back(std::move(r));
    StartNext();
}
#endif

}  // namespace rh
