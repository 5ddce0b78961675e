/*
 * Turns each submitted request into one Result: the remote document, else the cached one, else an
 * empty object with the reason. On the desktop Submit starts two threads per flight, Fly for the
 * request and Watch for its time limit; whichever calls Settle first supplies the result, and
 * TakeFinished hands it to the owner. The flights, their flags and the finished results share one
 * mutex, which is let go before network calls and joins. In the browser build a queue feeds one
 * fetch at a time, and its callback ends in Finish, which starts the next.
 */
#include "platform/remoteconfig/ConfigFetcher.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <cstring>
#include <deque>

#include "platform/prefs/BrowserStorage.h"
#else
#include <httplib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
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
    // A parse error leaves `out` as it was, but valid JSON of another kind, such as [1, 2], is
    // already stored in it when it is refused; callers therefore reset the document.
    if (!out.is_object()) {
        error = "not a JSON object";
        return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

#ifndef __EMSCRIPTEN__
// Every wait of the request is bounded by what is left of the whole fetch's limit.
void SetTimeouts(httplib::Client& client, Clock::time_point deadline) {
    // The floor of one millisecond keeps the timeout positive once the deadline has passed. With
    // 2.25 s left this gives sec = 2 and usec = 250000. Each of the three limits gets the whole
    // remainder, so together they could exceed it; the content receiver in Fetch and the watchdog
    // hold the total.
    const double seconds =
        std::max(0.001, std::chrono::duration<double>(deadline - Clock::now()).count());
    const double whole = std::floor(seconds);
    const auto sec = static_cast<time_t>(whole);
    const auto usec = static_cast<time_t>((seconds - whole) * 1e6);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}
#endif

// Replaces the cache in one step, so a crash mid-write never leaves half a document.
// Fetches may finish together, so each writes its own temporary file.
bool WriteCache(const std::filesystem::path& file, const std::string& text, unsigned flight,
                std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + "." + std::to_string(flight) + ".tmp";
    {
        // The block closes the stream before the file is renamed; the flush brings a failed open
        // or write to light while the old cache is still untouched.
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
    // Having no cache is not trouble: the result keeps its Default origin and empty document, and
    // only the failure set by the caller tells what happened.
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

std::string SecondsText(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str() + " s";
}

}  // namespace

#ifndef __EMSCRIPTEN__
// One fetch and everything its two threads share. They hold a plain reference to it, so it lives
// in a unique_ptr, whose target does not move as flights_ grows or shrinks, and it is freed only
// after both are joined.
struct ConfigFetcher::Flight {
    Request request;
    unsigned number = 0;
    Clock::time_point deadline;
    // Made before either thread starts and kept until both are joined, so the watchdog may
    // stop it at any time without a lock.
    std::unique_ptr<httplib::Client> client;
    // The rest is guarded by the fetcher's mutex.
    std::condition_variable wake;
    bool settled = false;    // its result is delivered
    bool abandoned = false;  // a newer fetch or the shutdown wants it gone
    bool done = false;       // the request has returned
    bool over = false;       // both threads have finished their work
    std::thread fetch;
    std::thread watchdog;
};

ConfigFetcher::ConfigFetcher() = default;

ConfigFetcher::~ConfigFetcher() {
    std::vector<std::unique_ptr<Flight>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& flight : flights_) {
            flight->abandoned = true;
            flight->wake.notify_all();
        }
        // The flights move to a local list so the joins run without the mutex, which both threads
        // still need to finish. Each watchdog wakes on `abandoned`, stops its client and ends only
        // once the request has returned, so the second join is short.
        all.swap(flights_);
    }
    for (auto& flight : all) {
        flight->watchdog.join();
        flight->fetch.join();
    }
}

void ConfigFetcher::Submit(Request request) {
    auto flight = std::make_unique<Flight>();
    flight->deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, request.timeoutSeconds)));
    std::string origin, path, error;
    // A refused address leaves `client` null; Fetch splits the address again and returns before it
    // would use the client, and Watch checks for null.
    if (SplitUrl(request.url, origin, path, error))
        flight->client = std::make_unique<httplib::Client>(origin);
    flight->request = std::move(request);
    std::vector<std::unique_ptr<Flight>> over;
    {
        std::lock_guard lock(mutex_);
        Reap(over);
        AbandonOldest();
        flight->number = ++flightCount_;
        ++inFlight_;
        Flight& f = *flight;
        flights_.push_back(std::move(flight));
        // Starting the threads under the mutex means both handles are stored before Watch can set
        // `over`, so Reap never takes a flight half set up.
        f.fetch = std::thread([this, &f] { Fly(f); });
        f.watchdog = std::thread([this, &f] { Watch(f); });
    }
    Join(over);
}

void ConfigFetcher::AbandonOldest() {
    std::size_t running = 0;
    // A settled flight no longer counts, even if its request is still being cut off. With four
    // running, the first in the list, which is in order of submission, is abandoned; the count
    // falls to three and the loop stops, leaving room for the new one.
    for (auto& f : flights_) running += !f->settled && !f->abandoned;
    for (auto& f : flights_) {
        if (running < kMaxFlights) break;
        if (f->settled || f->abandoned) continue;
        f->abandoned = true;
        f->wake.notify_all();
        --running;
    }
}

void ConfigFetcher::Reap(std::vector<std::unique_ptr<Flight>>& over) {
    for (auto it = flights_.begin(); it != flights_.end();) {
        if (!(*it)->over) {
            ++it;
            continue;
        }
        over.push_back(std::move(*it));
        it = flights_.erase(it);
    }
}

void ConfigFetcher::Join(std::vector<std::unique_ptr<Flight>>& over) {
    // Both threads are past their last use of the flight; joining is immediate.
    for (auto& flight : over) {
        flight->fetch.join();
        flight->watchdog.join();
    }
}

std::vector<ConfigFetcher::Result> ConfigFetcher::TakeFinished() {
    std::vector<std::unique_ptr<Flight>> over;
    std::vector<Result> out;
    {
        std::lock_guard lock(mutex_);
        Reap(over);
        out.swap(finished_);
        inFlight_ -= static_cast<int>(out.size());
    }
    Join(over);
    return out;
}

int ConfigFetcher::pending() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void ConfigFetcher::Settle(Flight& flight, Result result) {
    std::lock_guard lock(mutex_);
    if (flight.settled) return;
    flight.settled = true;
    finished_.push_back(std::move(result));
    flight.wake.notify_all();
}

void ConfigFetcher::Fly(Flight& flight) {
    Result result = Fetch(flight);
    Settle(flight, std::move(result));
    // Settled first, marked done second: even when Watch has already answered, it waits for `done`
    // before it lets the flight be reaped.
    std::lock_guard lock(mutex_);
    flight.done = true;
    flight.wake.notify_all();
}

// Answers for the fetch at its limit (or when it is abandoned), then cuts the request off:
// the client's stop is repeated until the request returns, since a stop that comes before
// the connection exists has nothing to close yet.
void ConfigFetcher::Watch(Flight& flight) {
    std::unique_lock lock(mutex_);
    flight.wake.wait_until(lock, flight.deadline, [&] { return flight.done || flight.abandoned; });
    if (!flight.done) {
        const bool abandoned = flight.abandoned && Clock::now() < flight.deadline;
        // The mutex is released because ReadCache goes to disk and Settle locks it again, which
        // std::mutex does not allow on the same thread. If Fly settles in this gap, its result
        // stands and this one is dropped.
        lock.unlock();
        Result r;
        r.failure =
            flight.request.url +
            (abandoned ? ": abandoned for a newer fetch"
                       : ": no answer within " + SecondsText(flight.request.timeoutSeconds));
        ReadCache(flight.request.cacheFile, r);
        Settle(flight, std::move(r));
        lock.lock();
        while (!flight.done) {
            lock.unlock();
            if (flight.client) flight.client->stop();
            lock.lock();
            flight.wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return flight.done; });
        }
    }
    // The last touch of the flight, made under the mutex after `done`: once Reap sees it, neither
    // thread uses the flight again.
    flight.over = true;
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
ConfigFetcher::Result ConfigFetcher::Fetch(Flight& flight) {
    const Request& request = flight.request;
    Result r;
    std::string origin, path;
    if (!SplitUrl(request.url, origin, path, r.failure)) {
        ReadCache(request.cacheFile, r);
        return r;
    }
    {
        std::lock_guard lock(mutex_);
        if (flight.abandoned) {
            r.failure = request.url + ": abandoned for a newer fetch";
            ReadCache(request.cacheFile, r);
            return r;
        }
    }
    httplib::Client& client = *flight.client;
    SetTimeouts(client, flight.deadline);
    std::string body;
    bool tooLarge = false;
    bool late = false;
    // Returning false makes the client give up the transfer. The size is tested before the chunk
    // is appended, so `body` never grows past kMaxDocumentBytes, whatever length the server
    // announced.
    httplib::Result answer = client.Get(path.c_str(), [&](const char* data, std::size_t size) {
        // A body that trickles in is cut off here too, between reads.
        late = Clock::now() >= flight.deadline;
        tooLarge = body.size() + size > kMaxDocumentBytes;
        if (!tooLarge && !late) body.append(data, size);
        return !tooLarge && !late;
    });
    std::string error;
    // Lateness and size come before the test of `answer`, since a transfer refused by the receiver
    // also comes back as an error and would otherwise be reported as no answer.
    if (late || Clock::now() >= flight.deadline) {
        r.failure = request.url + ": no answer within " + SecondsText(request.timeoutSeconds);
    } else if (tooLarge) {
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
        if (!request.cacheFile.empty())
            WriteCache(request.cacheFile, body, flight.number, r.cacheTrouble);
        return r;
    }
    ReadCache(request.cacheFile, r);
    return r;
}
#else
// The browser build: the page's own fetch, one request after another, answered on the main
// thread (no threads here). A fetcher that goes first leaves its answers unclaimed.
struct ConfigFetcher::BrowserFetch {
    // Cleared when the fetcher is destroyed first; the callback then frees the job without calling
    // Finish.
    ConfigFetcher* owner;
    Request request;
};
struct ConfigFetcher::Flight {};  // the desktop's threads; none here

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
    // One fetch at a time: with a job under way the request stays queued until Finish clears
    // fetching_ and calls back here.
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
    // One handler for success and error, told apart in Finish by the status. The lambda captures
    // nothing, as a C callback must, so the job travels in userData; it is deleted last because
    // Finish still reads its request.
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
        r.failure = request.url + ": no answer within " + SecondsText(request.timeoutSeconds) +
                    " (or the browser could not reach it)";
    } else if (status != 200) {
        r.failure = request.url + ": answered " + std::to_string(status);
    } else if (!ParseObject(std::string(data ? data : "", size), r.document, error)) {
        r.document = nlohmann::json::object();
        r.failure = request.url + ": " + error;
    } else {
        r.origin = ConfigOrigin::Remote;
        // Persist runs only after WriteCache has replaced the file; a failed write is told in
        // cacheTrouble and the remote document is still delivered.
        if (!request.cacheFile.empty() &&
            WriteCache(request.cacheFile, std::string(data, size), ++flightCount_,
                       r.cacheTrouble))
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
