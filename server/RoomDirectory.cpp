/*
 * Shares open rooms between server instances through Redis, from one worker thread that owns the
 * connection. Callers queue requests under the mutex; the worker sends them in batches, turns the
 * Redis replies into Reply records and posts these for TakeReplies to collect. Between batches it
 * renews this instance's registration, and while Redis is away it fails lookups at once and keeps
 * trying to reconnect. The steps that must not interleave with other instances are Lua scripts,
 * which Redis runs atomically.
 */
#include "server/RoomDirectory.h"

#include <hiredis/hiredis.h>
#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace rh {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bounds one pass of the worker, so a long queue cannot hold back the heartbeat: 150 requests go
// out as 64, 64 and 22.
constexpr std::size_t kBatch = 64;
constexpr std::size_t kTicketBytes = 16;

// Every script takes the key prefix as ARGV[1] and this instance's id as ARGV[2]. Keys:
// instance:<id> (public address, expires), instances (ids by expiry time), open:<id> (rooms by
// the time they opened, expires with the instance), held:<id>:<room> and ticket:<sha1> (a room
// taken for a joiner, for the ticket's lifetime; tickets are stored hashed).
constexpr const char* kNowLua =
    "local t = redis.call('TIME') local now = t[1] * 1000 + math.floor(t[2] / 1000) ";

// Scripts that use `now` are sent with kNowLua in front. It reads the Redis clock, so expiry
// scores written by different instances compare correctly even when their own clocks differ.
constexpr const char* kHeartbeatLua =
    "local p, id, ttl = ARGV[1], ARGV[2], tonumber(ARGV[4]) "
    "redis.call('SET', p .. 'instance:' .. id, ARGV[3], 'PX', ttl) "
    "redis.call('ZADD', p .. 'instances', now + ttl, id) "
    "redis.call('ZREMRANGEBYSCORE', p .. 'instances', '-inf', now) "
    "redis.call('PEXPIRE', p .. 'open:' .. id, ttl) "
    "return 1";

// Own rooms first (no redirect), else the room that has waited longest anywhere.
constexpr const char* kTakeLua =
    "local p, self, ticket, hold = ARGV[1], ARGV[2], ARGV[3], ARGV[4] "
    "redis.call('ZREMRANGEBYSCORE', p .. 'instances', '-inf', now) "
    "local function alive(id) return redis.call('EXISTS', p .. 'instance:' .. id) == 1 end "
    "local best, bestScore = nil, nil "
    "if alive(self) and redis.call('ZCARD', p .. 'open:' .. self) > 0 then best = self else "
    "  for _, id in ipairs(redis.call('ZRANGE', p .. 'instances', 0, -1)) do "
    "    local first = redis.call('ZRANGE', p .. 'open:' .. id, 0, 0, 'WITHSCORES') "
    "    if first[2] and (not bestScore or tonumber(first[2]) < bestScore) and alive(id) then "
    "      best, bestScore = id, tonumber(first[2]) end end end "
    "if not best then return false end "
    "local room = redis.call('ZPOPMIN', p .. 'open:' .. best)[1] "
    "local address = redis.call('GET', p .. 'instance:' .. best) "
    "redis.call('SET', p .. 'held:' .. best .. ':' .. room, '1', 'PX', hold) "
    "if best ~= self then redis.call('SET', p .. 'ticket:' .. redis.sha1hex(ticket), "
    "  best .. ' ' .. room, 'PX', hold) end "
    "return {best, room, address}";

// Another live instance's open room that has waited longest: its instance and score.
constexpr const char* kOldestLua =
    "local p, self = ARGV[1], ARGV[2] "
    "local best, bestScore, bestText = nil, nil, nil "
    "for _, id in ipairs(redis.call('ZRANGEBYSCORE', p .. 'instances', now, '+inf')) do "
    "  if id ~= self and redis.call('EXISTS', p .. 'instance:' .. id) == 1 then "
    "    local first = redis.call('ZRANGE', p .. 'open:' .. id, 0, 0, 'WITHSCORES') "
    "    if first[2] and (not bestScore or tonumber(first[2]) < bestScore) then "
    "      best, bestScore, bestText = id, tonumber(first[2]), first[2] end end end "
    "if not best then return false end "
    "return {best, bestText}";

// Reading and deleting in one script makes a ticket good for a single claim, even if two instances
// present it at once. The hash must be made the same way as in kTakeLua, or the entry is not
// found.
constexpr const char* kClaimLua =
    "local key = ARGV[1] .. 'ticket:' .. redis.sha1hex(ARGV[3]) "
    "local entry = redis.call('GET', key) "
    "if entry then redis.call('DEL', key) end "
    "return entry";

// Publishing a room again just updates its score. The expiry is set here as well because the
// heartbeat's PEXPIRE does nothing while the set does not exist, and a set created afterwards
// would otherwise have no expiry.
constexpr const char* kPublishLua =
    "local key = ARGV[1] .. 'open:' .. ARGV[2] "
    "redis.call('ZADD', key, ARGV[4], ARGV[3]) "
    "redis.call('PEXPIRE', key, ARGV[5]) "
    "return 1";

// Rebuilds this instance's set from the rooms passed as name and time pairs from ARGV[4] on; two
// rooms make seven arguments, read at 4 and 6. Rooms still held for a joiner are left out, so the
// rebuild cannot hand them out a second time. With no rooms the loop does not run and the set
// stays deleted.
constexpr const char* kReconcileLua =
    "local p, id = ARGV[1], ARGV[2] "
    "local key = p .. 'open:' .. id "
    "redis.call('DEL', key) "
    "for i = 4, #ARGV - 1, 2 do "
    "  if redis.call('EXISTS', p .. 'held:' .. id .. ':' .. ARGV[i]) == 0 then "
    "    redis.call('ZADD', key, ARGV[i + 1], ARGV[i]) end end "
    "redis.call('PEXPIRE', key, ARGV[3]) "
    "return 1";

// Removes the instance at once, so others need not wait for its registration to expire.
constexpr const char* kLeaveLua =
    "redis.call('DEL', ARGV[1] .. 'instance:' .. ARGV[2], ARGV[1] .. 'open:' .. ARGV[2]) "
    "redis.call('ZREM', ARGV[1] .. 'instances', ARGV[2]) "
    "return 1";

// Gives the limit for connecting and for each later reply: a lifetime of 2000 ms yields 500 ms,
// and one of 15000 ms is capped at 1000.
timeval TimeLimit(int ttlMs) {
    // Well inside the registration's lifetime, so a stuck Redis is noticed before it expires.
    const int ms = std::clamp(ttlMs / 4, 50, 1000);
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

// Makes a short text for the log; strings are cut at 120 bytes so a long reply cannot flood it.
std::string Describe(const redisReply* reply) {
    switch (reply->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            return std::string(reply->str ? reply->str : "",
                               std::min<std::size_t>(reply->len, 120));
        case REDIS_REPLY_INTEGER:
            return "integer " + std::to_string(reply->integer);
        case REDIS_REPLY_ARRAY:
            return "array of " + std::to_string(reply->elements);
        case REDIS_REPLY_NIL:
            return "nil";
    }
    return "reply of type " + std::to_string(reply->type);
}

bool IsString(const redisReply* reply) {
    return reply && reply->type == REDIS_REPLY_STRING && reply->str;
}

// Uses the stored length, so zero bytes inside the text survive. Callers check IsString first, as
// str is null for other kinds of reply.
std::string Text(const redisReply* reply) {
    return std::string(reply->str, reply->len);
}

}  // namespace

RoomDirectory::RoomDirectory(Settings settings, ServerLog& log)
    : settings_(std::move(settings)), log_(log) {}

RoomDirectory::~RoomDirectory() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    wake_.notify_one();
    // The worker uses the members until it ends, so it must be joined before they are destroyed.
    // It may still spend one time limit on saying goodbye to Redis.
    if (thread_.joinable()) thread_.join();
}

void RoomDirectory::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

// Must be called before Start, because the worker reads the callback without a lock. The callback
// then runs on the worker's thread.
void RoomDirectory::SetArrivedCallback(std::function<void()> arrived) {
    arrived_ = std::move(arrived);
}

std::string RoomDirectory::Where() const {
    return "room directory at " + settings_.host + ":" + std::to_string(settings_.port);
}

// Gives two digits per byte, high half first, so 0xAF becomes "af". An empty string means the
// system gave no random bytes, and callers must check for it.
std::string RoomDirectory::RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        // May return fewer bytes than asked, hence the loop.
        const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n <= 0) return "";
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : raw) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Accepts exactly 32 lower-case hex digits, the form NewTicket makes. Upper case is refused; it
// would hash to a different key anyway.
bool RoomDirectory::IsTicket(const std::string& text) {
    return text.size() == 2 * kTicketBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string RoomDirectory::NewTicket() {
    return RandomHex(kTicketBytes);
}

// False means the queue was full and the request was dropped, so no reply will follow. The callers
// below pass this result on unchanged.
bool RoomDirectory::Queue(Request request) {
    {
        std::lock_guard lock(mutex_);
        if (requests_.size() >= kQueueLimit) return false;
        requests_.push_back(std::move(request));
    }
    // Signalled after the lock is released, so the woken worker does not block on it straight
    // away.
    wake_.notify_one();
    return true;
}

bool RoomDirectory::Publish(const std::string& room, std::int64_t sinceMs) {
    return Queue({Op::Publish, 0, room, sinceMs, {}});
}

bool RoomDirectory::Unpublish(const std::string& room) {
    return Queue({Op::Unpublish, 0, room, 0, {}});
}

// The player number is not sent to Redis; it comes back in the reply, so the caller can tell whose
// request was answered.
bool RoomDirectory::Take(std::uint32_t player, const std::string& ticket) {
    return Queue({Op::Take, player, ticket, 0, {}});
}

bool RoomDirectory::Claim(std::uint32_t player, const std::string& ticket) {
    return Queue({Op::Claim, player, ticket, 0, {}});
}

bool RoomDirectory::Reconcile(std::vector<std::pair<std::string, std::int64_t>> rooms) {
    return Queue({Op::Reconcile, 0, "", 0, std::move(rooms)});
}

bool RoomDirectory::FindOldestElsewhere() {
    return Queue({Op::Oldest, 0, "", 0, {}});
}

// Appends to `out` and leaves what it already holds. Replies come out in the order they were
// posted.
void RoomDirectory::TakeReplies(std::vector<Reply>& out) {
    std::lock_guard lock(mutex_);
    for (Reply& r : replies_) out.push_back(std::move(r));
    replies_.clear();
}

void RoomDirectory::Post(Reply reply) {
    {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // Called outside the lock, so the callback may itself call TakeReplies without deadlocking.
    if (arrived_) arrived_();
}

// The worker's loop: wait for work or the next deadline, connect if needed, beat if due, then run
// or fail the batch. With a lifetime of 15000 ms it beats every 5000 ms, so two beats can be late
// before the registration expires, and it retries a lost connection at most once per 1000 ms.
void RoomDirectory::Run() {
    const milliseconds beat(std::max(1, settings_.ttlMs / 3));
    const milliseconds retry(std::clamp(settings_.ttlMs / 3, 1, 1000));
    Clock::time_point nextBeat = Clock::now();
    Clock::time_point nextTry = Clock::now();
    std::vector<Request> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Connected, it sleeps until the next heartbeat; otherwise until the next connection
            // attempt. Requests left over from a full batch make the condition true, so it then
            // does not sleep at all.
            wake_.wait_until(lock, context_ ? nextBeat : nextTry,
                             [this] { return stop_ || !requests_.empty(); });
            // Requests still in the queue at this point get no reply.
            if (stop_) break;
            while (!requests_.empty() && batch.size() < kBatch) {
                batch.push_back(std::move(requests_.front()));
                requests_.pop_front();
            }
        }
        if (!context_ && Clock::now() >= nextTry) {
            nextTry = Clock::now() + retry;
            // Connect has just sent a heartbeat itself, so the next one is a full interval away.
            if (Connect()) nextBeat = Clock::now() + beat;
        }
        if (context_ && Clock::now() >= nextBeat) {
            nextBeat = Clock::now() + beat;
            Heartbeat();
        }
        // Tested again because the heartbeat above may have lost the connection.
        if (context_) {
            RunBatch(batch);
        } else {
            // Lookups are answered as failed right away instead of waiting for Redis, so players
            // can be matched locally.
            for (const Request& r : batch) Fail(r);
        }
        batch.clear();
    }
    if (context_) Leave();
    // Leave drops the context itself when its call fails, so it is tested a second time before
    // being freed.
    if (context_) redisFree(context_);
    context_ = nullptr;
}

// On success the context is set and the instance registered; on failure the context is null again.
// lost_ keeps repeated failures down to one warning until a connection succeeds.
bool RoomDirectory::Connect() {
    const timeval limit = TimeLimit(settings_.ttlMs);
    context_ = redisConnectWithTimeout(settings_.host.c_str(), settings_.port, limit);
    if (!context_ || context_->err) {
        const std::string why = context_ ? context_->errstr : "out of memory";
        if (context_) redisFree(context_);
        context_ = nullptr;
        if (!lost_) {
            log_.Warning(Where() + " cannot be reached (" + why +
                         "); matching locally until it can");
            lost_ = true;
        }
        return false;
    }
    redisSetTimeout(context_, limit);
    Heartbeat();
    // The first heartbeat may have failed and dropped the context, in which case Disconnect has
    // already logged and posted it.
    if (!context_) return false;
    log_.Info(Where() + (everConnected_ ? " is back" : " joined") + " as instance " +
              settings_.instance + ", public address " + settings_.publicAddress);
    everConnected_ = true;
    lost_ = false;
    // Posted after the registration is written, so whoever reacts to it finds the instance already
    // known to the directory.
    Post({Reply::Kind::Connected, 0, true, "", "", ""});
    return true;
}

// Callers pass errstr, which lives in the context freed here; it is converted to a separate string
// for the call, so it can still be logged. The warning is written once per outage, but Lost is
// posted each time.
void RoomDirectory::Disconnect(const std::string& why) {
    if (context_) redisFree(context_);
    context_ = nullptr;
    if (!lost_) {
        log_.Warning(Where() + " lost (" + why + "); matching locally until it is back");
        lost_ = true;
    }
    Post({Reply::Kind::Lost, 0, false, "", "", ""});
}

// Sends one command and waits for its reply, which the caller must free. Null means the connection
// is gone and context_ is null. It must not run while pipelined replies are unread, because it
// would take the first of those as its own.
redisReply* RoomDirectory::Call(const std::vector<std::string>& args) {
    void* reply = nullptr;
    if (!Append(args) || redisGetReply(context_, &reply) != REDIS_OK || !reply) {
        Disconnect(context_->errstr[0] ? context_->errstr : "no reply");
        return nullptr;
    }
    return static_cast<redisReply*>(reply);
}

// Only adds the command to the output buffer; redisGetReply sends it. Passing lengths keeps room
// names with spaces or zero bytes as one argument.
bool RoomDirectory::Append(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(),
                                  lengths.data()) == REDIS_OK;
}

void RoomDirectory::Heartbeat() {
    redisReply* reply =
        Call({"EVAL", std::string(kNowLua) + kHeartbeatLua, "0", settings_.prefix,
              settings_.instance, settings_.publicAddress, std::to_string(settings_.ttlMs)});
    if (!reply) return;
    // An unexpected reply is logged but keeps the connection, since Redis did answer.
    if (reply->type != REDIS_REPLY_INTEGER)
        log_.Error(Where() + ": unexpected reply to the heartbeat: " + Describe(reply));
    freeReplyObject(reply);
}

void RoomDirectory::Leave() {
    redisReply* reply = Call({"EVAL", kLeaveLua, "0", settings_.prefix, settings_.instance});
    if (reply) freeReplyObject(reply);
}

// Builds exactly one command per request, which RunBatch relies on to pair replies with requests.
// The "0" after a script tells EVAL that no keys are listed, so everything after it arrives in
// ARGV, starting with the prefix and the instance id.
std::vector<std::string> RoomDirectory::Command(const Request& r) const {
    const std::string& p = settings_.prefix;
    const std::string& id = settings_.instance;
    switch (r.op) {
        case Op::Publish:
            return {"EVAL",
                    kPublishLua,
                    "0",
                    p,
                    id,
                    r.text,
                    std::to_string(r.sinceMs),
                    std::to_string(settings_.ttlMs)};
        case Op::Unpublish:
            return {"ZREM", p + "open:" + id, r.text};
        case Op::Take:
            // The ticket's lifetime also serves as the hold on the room, so both run out together.
            return {"EVAL", std::string(kNowLua) + kTakeLua,      "0", p, id,
                    r.text, std::to_string(settings_.ticketTtlMs)};
        case Op::Claim:
            return {"EVAL", kClaimLua, "0", p, id, r.text};
        case Op::Oldest:
            return {"EVAL", std::string(kNowLua) + kOldestLua, "0", p, id};
        case Op::Reconcile: {
            std::vector<std::string> args{
                "EVAL", kReconcileLua, "0", p, id, std::to_string(settings_.ttlMs)};
            for (const auto& [room, since] : r.rooms) {
                args.push_back(room);
                args.push_back(std::to_string(since));
            }
            return args;
        }
    }
    return {"PING"};
}

void RoomDirectory::RunBatch(std::vector<Request>& batch) {
    // Pipelined: every command goes out, then the replies are read in order.
    for (const Request& r : batch) Append(Command(r));
    for (std::size_t i = 0; i < batch.size(); ++i) {
        void* reply = nullptr;
        if (redisGetReply(context_, &reply) != REDIS_OK || !reply) {
            Disconnect(context_->errstr[0] ? context_->errstr : "no reply");
            // Requests before i already have their answers; this one and the rest fail. With five
            // requests and a break at the third, the last three fail, though Redis may have
            // carried some of them out.
            for (std::size_t j = i; j < batch.size(); ++j) Fail(batch[j]);
            return;
        }
        Answer(batch[i], static_cast<redisReply*>(reply));
        freeReplyObject(reply);
    }
}

// Turns one Redis reply into at most one Reply. A nil reply to a lookup is a success with empty
// fields, meaning nothing was found; a reply of the wrong shape is logged and goes through Fail.
void RoomDirectory::Answer(const Request& r, const redisReply* reply) {
    const char* what = r.op == Op::Take        ? "a room take"
                       : r.op == Op::Claim     ? "a ticket claim"
                       : r.op == Op::Reconcile ? "the open rooms' update"
                       : r.op == Op::Publish   ? "a room's publication"
                       : r.op == Op::Oldest    ? "the oldest room's lookup"
                                               : "a room's removal";
    if (r.op == Op::Oldest) {
        Reply oldest{Reply::Kind::Oldest, 0, true, "", "", ""};
        // The script's `false` arrives as nil: no other live instance has an open room.
        if (reply->type == REDIS_REPLY_NIL) {
            Post(std::move(oldest));
            return;
        }
        long long since = 0;
        if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 2 &&
            IsString(reply->element[0]) && IsString(reply->element[1])) {
            const std::string text = Text(reply->element[1]);
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), since);
            // The whole score must be a whole number. A text such as "1.7e+12" would stop after
            // the 1 and is rejected here.
            if (ec == std::errc() && ptr == text.data() + text.size()) {
                oldest.instance = Text(reply->element[0]);
                oldest.sinceMs = since;
                Post(std::move(oldest));
                return;
            }
        }
        log_.Error(Where() + ": unexpected reply to " + what + ": " + Describe(reply));
        Fail(r);
        return;
    }
    const bool lookup = r.op == Op::Take || r.op == Op::Claim;
    Reply answer{
        r.op == Op::Take ? Reply::Kind::Taken : Reply::Kind::Claimed, r.player, true, "", "", ""};
    if (lookup && reply->type == REDIS_REPLY_NIL) {
        Post(std::move(answer));
        return;
    }
    // The instance may be this one; the script then stores no ticket, because the player needs no
    // redirect.
    if (r.op == Op::Take && reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
        IsString(reply->element[0]) && IsString(reply->element[1]) && IsString(reply->element[2])) {
        answer.instance = Text(reply->element[0]);
        answer.room = Text(reply->element[1]);
        answer.address = Text(reply->element[2]);
        Post(std::move(answer));
        return;
    }
    if (r.op == Op::Claim && IsString(reply)) {
        const std::string entry = Text(reply);
        const auto space = entry.find(' ');
        // The entry is split at its first space, so "a1 Blue Room" gives instance "a1" and room
        // "Blue Room". Room names may contain spaces but instance ids may not. An entry with
        // either half empty is refused.
        if (space != std::string::npos && space > 0 && space + 1 < entry.size()) {
            answer.instance = entry.substr(0, space);
            answer.room = entry.substr(space + 1);
            Post(std::move(answer));
            return;
        }
    }
    // Publish, Unpublish and Reconcile succeed silently on an integer; a ZREM that removed nothing
    // returns 0 and counts as success too.
    if (!lookup && reply->type == REDIS_REPLY_INTEGER) return;
    log_.Error(Where() + ": unexpected reply to " + what + ": " + Describe(reply));
    Fail(r);
}

// Posts a reply marked false, which tells the caller that the lookup failed, as opposed to finding
// nothing. Other requests have no one waiting, so their failure is not posted.
void RoomDirectory::Fail(const Request& r) {
    if (r.op == Op::Take) Post({Reply::Kind::Taken, r.player, false, "", "", ""});
    if (r.op == Op::Claim) Post({Reply::Kind::Claimed, r.player, false, "", "", ""});
    if (r.op == Op::Oldest) Post({Reply::Kind::Oldest, 0, false, "", "", ""});
}

}  // namespace rh
