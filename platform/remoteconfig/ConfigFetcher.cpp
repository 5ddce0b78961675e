#include "platform/remoteconfig/ConfigFetcher.h"

#include <httplib.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/DataLimits.h"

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

void SetTimeouts(httplib::Client& client, double seconds) {
    const double whole = std::floor(seconds);
    const auto sec = static_cast<time_t>(whole);
    const auto usec = static_cast<time_t>((seconds - whole) * 1e6);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}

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
    std::string text, error;
    if (!DataLimits::ReadFile(file.string(), text, error) ||
        !ParseObject(text, r.document, error)) {
        r.document = nlohmann::json::object();
        r.cacheTrouble = file.string() + ": cached configuration ignored: " + error;
        return;
    }
    r.origin = ConfigOrigin::Cached;
}

}  // namespace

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

}  // namespace rh
