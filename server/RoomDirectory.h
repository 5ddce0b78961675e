#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/ServerLog.h"

struct redisContext;
struct redisReply;

namespace rh {

// The room directory many servers share, in Redis: each instance's public address under a key
// that expires unless its heartbeat renews it, and its rooms waiting for a second player. A
// random join anywhere takes the oldest open room atomically (one script), preferring the
// asking instance's own, and a room elsewhere comes with a single-use ticket for it.
//
// Redis is spoken to from a worker thread only, through a bounded queue, every command under a
// time limit, so the room logic never waits on it. When Redis cannot be reached the worker
// fails what is asked at once, tries again every retry period and says when it is back; the
// owner then republishes its open rooms (Reconcile).
class RoomDirectory {
public:
    struct Settings {
        std::string host;
        std::uint16_t port = 6379;
        std::string prefix;  // carries the application and its version
        std::string instance;
        std::string publicAddress;
        int ttlMs = 3000;  // the instance's registration lives this long unless renewed
        int ticketTtlMs = 10000;
    };

    struct Reply {
        enum class Kind { Connected, Lost, Taken, Claimed, Oldest };
        Kind kind = Kind::Taken;
        std::uint32_t player = 0;
        bool answered = false;  // false: the directory could not answer
        // A room found (Taken) or reserved by the ticket (Claimed); empty room: none.
        std::string instance;
        std::string room;
        std::string address;
        // Oldest: the instance whose open room has waited longest, and since when (wall clock).
        std::int64_t sinceMs = 0;
    };

    static constexpr std::size_t kQueueLimit = 8192;

    RoomDirectory(Settings settings, ServerLog& log);
    // Leaves the directory (if Redis answers within its time limit) and stops the worker.
    ~RoomDirectory();
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;

    void Start();
    // Called on the worker thread whenever a reply is ready, so the owner can wake up for it.
    void SetArrivedCallback(std::function<void()> arrived);
    const Settings& settings() const { return settings_; }

    // Each queues one request; false when the queue is full and nothing was queued.
    // `sinceMs` (wall clock) orders the open rooms: the longest waiting is taken first.
    bool Publish(const std::string& room, std::int64_t sinceMs);
    bool Unpublish(const std::string& room);
    bool Take(std::uint32_t player, const std::string& ticket);
    bool Claim(std::uint32_t player, const std::string& ticket);
    // Replaces this instance's open rooms, leaving out those a ticket holds.
    bool Reconcile(std::vector<std::pair<std::string, std::int64_t>> rooms);
    // Asks which other instance holds the open room that has waited longest (Reply Oldest).
    bool FindOldestElsewhere();

    void TakeReplies(std::vector<Reply>& out);

    // Random bytes from the kernel's generator as hex; empty if it fails.
    static std::string RandomHex(std::size_t bytes);
    // 128 random bits: unguessable, so a ticket is as good as the room it reserves.
    static std::string NewTicket();
    static bool IsTicket(const std::string& text);

private:
    enum class Op { Publish, Unpublish, Take, Claim, Reconcile, Oldest };
    struct Request {
        Op op;
        std::uint32_t player = 0;
        std::string text;  // room or ticket
        std::int64_t sinceMs = 0;
        std::vector<std::pair<std::string, std::int64_t>> rooms;
    };

    bool Queue(Request request);
    void Post(Reply reply);
    void Run();
    bool Connect();
    void Disconnect(const std::string& why);
    void Heartbeat();
    void Leave();
    void RunBatch(std::vector<Request>& batch);
    std::vector<std::string> Command(const Request& request) const;
    void Answer(const Request& request, const redisReply* reply);
    void Fail(const Request& request);
    // Sends one command and reads its reply; null (the connection dropped) on failure.
    redisReply* Call(const std::vector<std::string>& args);
    bool Append(const std::vector<std::string>& args);
    std::string Where() const;

    Settings settings_;
    ServerLog& log_;
    std::function<void()> arrived_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<Request> requests_;
    std::vector<Reply> replies_;

    // The worker's own.
    redisContext* context_ = nullptr;
    bool everConnected_ = false;
    bool lost_ = false;  // the loss has been logged
};

}  // namespace rh
