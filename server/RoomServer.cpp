/*
 * Runs a room server: it accepts connections, matches players into rooms and relays messages
 * between a room's members. Poll gathers events from the listeners and hands them to HandleEvent;
 * a received packet passes the checks in HandleMessage, goes through Dispatch to one handler, and
 * the results leave through Send or Broadcast. A join that needs the shared directory parks the
 * player in its waiting field until HandleDirectoryReplies or a timeout in Sweep ends it. The
 * player, room and address tables have no lock, so Start, Poll and Stop belong on one thread.
 */
#include "server/RoomServer.h"

#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/net/EnetLibrary.h"
#include "platform/net/NetIds.h"

namespace rh {
namespace {

// Timeouts are only looked at this often, so a deadline is noticed up to about half a second late.
constexpr std::uint64_t kSweepPeriodMs = 500;
// Paces both modes: the I/O threads get it as their tick, and without them Poll spaces its passes
// by it.
constexpr std::uint64_t kTickUs = 500;
// Bounds the scene number a client sends before it is stored in the room and relayed.
constexpr std::int32_t kMaxSceneIndex = 10000;
// HostCount divides the wanted connections by this to find how many ENet hosts are needed at
// least.
constexpr std::size_t kEnetPeerLimit = ServerOptions::kConnectionsPerListener;
// An address that holds nothing is forgotten this long after it was last seen, so its join
// budget is not reset by reconnecting.
constexpr std::uint64_t kAddressMemoryMs = 60000;
// What one I/O thread serves well on a shared port (its pass walks all of its connections).
constexpr std::size_t kConnectionsPerIoThread = 2000;
// A join the room directory has not answered in this time is settled without it.
constexpr std::uint64_t kDirectoryWaitMs = 2000;
// How often a server with a player waiting alone looks for an older room on another server.
constexpr std::uint64_t kOlderRoomCheckMs = 1000;

// Wall clock, because the directory compares these times with those of other servers. Timeouts
// inside this server use NowMs instead, and the two must not be mixed.
std::int64_t WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whole seconds for log lines, rounded down: 1500 gives "1 s".
std::string Seconds(int ms) {
    return std::to_string(ms / 1000) + " s";
}

// Names the room through p.room, so call it before the player leaves if the log line should say
// where it was.
std::string Describe(const ServerPlayer& p) {
    std::string s = "connection " + std::to_string(p.id);
    if (p.room) s += " (actor " + std::to_string(p.actor) + " in " + p.room->name() + ")";
    return s;
}

NetMessage Simple(MsgType type) {
    NetMessage m;
    m.type = type;
    return m;
}

NetMessage WithReason(MsgType type, std::string reason) {
    NetMessage m = Simple(type);
    m.reason = std::move(reason);
    return m;
}

NetMessage WithActor(MsgType type, std::int32_t actor) {
    NetMessage m = Simple(type);
    m.actor = actor;
    return m;
}

std::uint8_t RoomFlagsOf(const Room& room) {
    return static_cast<std::uint8_t>((room.open() ? NetMessage::kFlagOpen : 0) |
                                     (room.visible() ? NetMessage::kFlagVisible : 0));
}

}  // namespace

// The log budget is set before anything can log, as listeners and the directory share this log.
RoomServer::RoomServer(ServerOptions options)
    : options_(std::move(options)),
      log_(options_.logLevel),
      matchmaker_({options_.startLimitMs, options_.waitLimitMs, options_.roomLifetimeMs}) {
    log_.SetBudget(options_.logLinesPerSecond, options_.logBurst);
}

// Stop returns at once when there are no hosts, so destroying a server that was stopped by hand
// does nothing more.
RoomServer::~RoomServer() {
    Stop();
}

// Steady clock, so setting the system time neither fires nor stretches a timeout. The callers
// subtract these values as unsigned numbers, so the earlier time must be the one subtracted.
std::uint64_t RoomServer::NowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t RoomServer::NowUs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Opens every listener before any thread starts, so a failure only has to clear the lists and a
// later Start begins afresh. A second call while running returns true and changes nothing. On
// failure error says why.
bool RoomServer::Start(std::string& error) {
    if (!hosts_.empty()) return true;
    if (!EnetLibrary::Ensure()) {
        error = "ENet failed to initialise";
        return false;
    }
    const std::size_t wanted = options_.Connections();
    // Several hosts on one port only make sense with a thread for each, so sharedPort is ignored
    // without threadedIo.
    const bool shared = options_.threadedIo && options_.sharedPort;
    const std::size_t hostCount = HostCount(wanted, shared);
    if (!ListenersFit(wanted, hostCount, shared, error)) return false;
    if (!OpenHosts(wanted, hostCount, shared, error) ||
        (options_.webSocket && !StartWebSocket(error))) {
        hosts_.clear();
        ports_.clear();
        return false;
    }
    // After StartWebSocket, so that its listener, which is in hosts_ too, gets a thread. The
    // directory comes after all of them because it publishes the ports actually bound.
    if (options_.threadedIo) StartIoThreads();
    if (!options_.directoryHost.empty()) StartDirectory();
    LogListening(wanted, hostCount, shared);
    return true;
}

// Checks the limits that can be known before a socket is opened. Hosts that do not share a port
// take consecutive ones from options_.port.
bool RoomServer::ListenersFit(std::size_t wanted, std::size_t hostCount, bool shared,
                              std::string& error) const {
    if (hostCount > static_cast<std::size_t>(ServerOptions::kMaxListeners)) {
        error = std::to_string(wanted) + " connections need " + std::to_string(hostCount) +
                " listeners; a server runs at most " + std::to_string(ServerOptions::kMaxListeners);
        return false;
    }
    // The last port used is port + hostCount - 1: from 65530, six listeners end at 65535 and fit,
    // and a seventh would need 65536. Port 0 is exempt because the kernel picks each one.
    if (!shared && options_.port != 0 && options_.port + hostCount - 1 > 65535) {
        error = "not enough ports above " + std::to_string(options_.port) + " for " +
                std::to_string(hostCount) + " listeners";
        return false;
    }
    return true;
}

// Appends to hosts_ and ports_ as it goes and leaves the hosts already opened in place on failure;
// Start clears both lists. With a shared port ports_ gets a single entry, otherwise one for each
// host.
bool RoomServer::OpenHosts(std::size_t wanted, std::size_t hostCount, bool shared,
                           std::string& error) {
    for (std::size_t i = 0; i < hostCount; ++i) {
        // Shared hosts all take the first one's port, which port 0 has the kernel pick.
        std::uint16_t port = options_.port == 0 ? 0 : static_cast<std::uint16_t>(options_.port + i);
        // The first shared host may bind port 0; from the second on, the port it really got is
        // reused, or each host would end up on a port of its own.
        if (shared) port = ports_.empty() ? options_.port : ports_.front();
        // Spread evenly; shared hosts get room to spare, as the kernel's pick only spreads
        // clients evenly on average.
        const std::size_t even = (wanted + hostCount - 1) / hostCount;
        // even is rounded up, so 10 connections over 3 hosts give 4 each. Shared hosts get twice
        // that, 8, as long as the ENet limit allows it.
        const std::size_t peers = shared ? std::min(kEnetPeerLimit, 2 * even) : even;
        // ENet ignores a storm from one address only well past the logic's own limit, so the
        // first connections over it are told why they are refused.
        auto host = ServerHost::Create(
            options_.address, port, peers,
            2 * static_cast<std::size_t>(options_.maxConnectionsPerAddress), shared, error);
        if (!host) return false;
        if (!shared || ports_.empty()) ports_.push_back(host->port());
        host->SetOversizedNote([this](const std::string& line) { log_.Warning(line); });
        hosts_.push_back(std::move(host));
    }
    return true;
}

// The callback runs on the I/O thread, so it touches nothing but the flag. The flag is set under
// the mutex Poll waits with; set outside it, the notification could fall between Poll's check and
// its sleep and be missed.
void RoomServer::StartIoThreads() {
    for (auto& host : hosts_) {
        host->StartThread(kTickUs, [this] {
            {
                std::lock_guard lock(arrivedMutex_);
                arrived_ = true;
            }
            arrivedSignal_.notify_one();
        });
    }
}

void RoomServer::LogListening(std::size_t wanted, std::size_t hostCount, bool shared) {
    std::string list;
    for (std::uint16_t p : ports_) list += (list.empty() ? "" : ",") + std::to_string(p);
    log_.Info("room server listening on " + options_.address + ":" + list + " for " +
              options_.appName + " " + options_.appVersion + ", " + std::to_string(wanted) +
              " connections" +
              (shared ? ", " + std::to_string(hostCount) + " I/O threads sharing the port"
               : options_.threadedIo ? ", one I/O thread per port"
                                     : "") +
              (webSocketPort_ != 0 ? ", WebSocket on " + std::to_string(webSocketPort_) : ""));
}

// On success the listener joins hosts_ and is served like the ENet hosts, but its port goes to
// webSocketPort_ and not to ports_, so port lists and the directory entry can tell the two apart.
bool RoomServer::StartWebSocket(std::string& error) {
    // Browsers reach the same rooms through it; the per-address limits are counted over both.
    auto listener = WebSocketListener::Create(
        options_.address, options_.webSocketPort, options_.Connections(),
        static_cast<std::size_t>(options_.maxConnectionsPerAddress), log_, error);
    if (!listener) return false;
    webSocketPort_ = listener->port();
    hosts_.push_back(std::move(listener));
    return true;
}

// Without a shared port this is just the wanted connections divided by the ENet limit, rounded up.
// With one, a configured ioThreads wins over the automatic count, but the result does not fall
// below what the ENet limit requires.
std::size_t RoomServer::HostCount(std::size_t connections, bool shared) const {
    const std::size_t needed = (connections + kEnetPeerLimit - 1) / kEnetPeerLimit;
    if (!shared) return needed;
    // Automatic: a host per couple of thousand connections, as far as the cores go.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // 10000 connections ask for 5 hosts at 2000 each; on a machine with 4 cores that becomes 4.
    // hardware_concurrency may return 0 when it cannot tell, which is why cores is at least 1.
    const std::size_t wanted = options_.ioThreads > 0
                                   ? static_cast<std::size_t>(options_.ioThreads)
                                   : std::min(cores, (connections + kConnectionsPerIoThread - 1) /
                                                         kConnectionsPerIoThread);
    return std::max(needed, std::min<std::size_t>(wanted, ServerOptions::kMaxListeners));
}

// Shuts down in an order that matters: the I/O threads first, so this thread alone uses the hosts,
// then the goodbyes, then the directory, then the tables, and the hosts last because players point
// to them. It can take about 200 ms when clients do not confirm.
void RoomServer::Stop() {
    if (hosts_.empty()) return;
    for (auto& host : hosts_) host->StopThread();
    std::vector<HostEvent> events;
    // Events the threads had already queued are still handled; this keeps the tables right and
    // destroys the packets that Receive events carry.
    for (auto& host : hosts_) host->TakeEvents(events);
    for (HostEvent& e : events) HandleEvent(e);
    for (auto& [peer, player] : players_) player->host->Disconnect(peer, player->connectId, false);
    // Give the goodbyes a moment to leave; whoever is still there is dropped.
    const std::uint64_t until = NowMs() + 200;
    // players_ shrinks as the Disconnect events come back through OnDisconnect, so the loop ends
    // early once everyone has confirmed.
    while (!players_.empty() && NowMs() < until) {
        for (auto& host : hosts_) host->SendQueued();
        WaitForTraffic(10);
        events.clear();
        for (auto& host : hosts_) host->Receive(events);
        for (HostEvent& e : events) HandleEvent(e);
    }
    directory_.reset();  // leaves the directory
    directoryUp_ = false;
    players_.clear();
    playersById_.clear();
    rooms_.clear();
    addresses_.clear();
    ranges_.clear();
    hosts_.clear();
    ports_.clear();
    webSocketPort_ = 0;
    log_.Info("room server stopped");
}

// Empty without threaded I/O, as the hosts then have no threads to hand out.
std::vector<std::thread::native_handle_type> RoomServer::ioThreads() const {
    std::vector<std::thread::native_handle_type> threads;
    if (options_.threadedIo) {
        for (auto& host : hosts_) threads.push_back(host->threadHandle());
    }
    return threads;
}

// Rooms and players are counted at the moment of asking; the other figures are running totals.
RoomServer::Stats RoomServer::stats() const {
    Stats s = counters_;
    s.rooms = rooms_.size();
    s.players = players_.size();
    return s;
}

// Adds the hosts' histograms bucket by bucket. It relies on each snapshot having kBuckets entries,
// since the size of total sets the range of the index.
std::vector<std::uint64_t> RoomServer::relayDelayCounts() const {
    std::vector<std::uint64_t> total(RelayDelayHistogram::kBuckets, 0);
    for (auto& host : hosts_) {
        const std::vector<std::uint64_t> counts = host->relayDelay().Snapshot();
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += counts[i];
    }
    return total;
}

// Sleeps until a socket has something to read or the time is up. The result of poll is not needed,
// because the callers read from every host afterwards anyway.
void RoomServer::WaitForTraffic(int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(hosts_.size());
    for (auto& host : hosts_) fds.push_back({host->socket(), POLLIN, 0});
    poll(fds.data(), fds.size(), timeoutMs);
}

// One pass of the server: collect events, handle them, handle directory replies, push out what
// that queued, and sweep if it is time. The owner has to call it over and over, as nothing else
// advances the logic. Before Start and after Stop it returns at once.
void RoomServer::Poll(int timeoutMs) {
    if (hosts_.empty()) return;
    std::vector<HostEvent> events;
    if (options_.threadedIo) {
        std::unique_lock lock(arrivedMutex_);
        // The predicate covers both a spurious wake-up and a signal given before this wait began,
        // when arrived_ is already true and the wait returns at once.
        arrivedSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return arrived_; });
        // Cleared before the events are taken: one that arrives in between sets the flag again and
        // the next Poll does not sleep. Cleared afterwards, that event could lie there until the
        // timeout.
        arrived_ = false;
        lock.unlock();
        for (auto& host : hosts_) host->TakeEvents(events);
    } else {
        // Each ENet pass walks every connection, so under load passes are paced to one per tick
        // and a tick's traffic is handled together; idle, it waits for the first packet.
        const std::uint64_t sinceLast = NowUs() - lastPollUs_;
        // If the last pass began 200 us ago, this sleeps the remaining 300 us.
        if (sinceLast < kTickUs)
            std::this_thread::sleep_for(std::chrono::microseconds(kTickUs - sinceLast));
        lastPollUs_ = NowUs();
        if (timeoutMs > 0) WaitForTraffic(timeoutMs);
        for (auto& host : hosts_) host->Receive(events);
    }
    for (HostEvent& e : events) HandleEvent(e);
    // Not tied to the wake-up: replies are looked for on every pass, so they are also found
    // without I/O threads, where nothing waits on arrivedSignal_.
    HandleDirectoryReplies();
    // The handlers have only queued their messages. With I/O threads each one is woken to send its
    // own; without them this thread sends. What Sweep queues below goes out with a later pass.
    for (auto& host : hosts_) options_.threadedIo ? host->Wake() : host->SendQueued();
    const std::uint64_t now = NowMs();
    if (now - lastSweepMs_ >= kSweepPeriodMs) {
        lastSweepMs_ = now;
        Sweep(now);
    }
}

// Everything that happens because time passed and not because a message came. The whole sweep uses
// one value of now. Reconciling comes last, so the list it sends already lacks the rooms closed
// above.
void RoomServer::Sweep(std::uint64_t now) {
    KickSilentClients(now);
    ReapIdleConnections(now);
    ReapIdleRooms(now);
    CheckRoomDeadlines(now);
    ForgetQuietAddresses(now);
    matchmaker_.ForgetOldStrikes(now);
    AskForOlderRooms(now);
    ExpireDirectoryWaits(now);
    // The list of open rooms is also sent again once every directoryTtlMs with nothing known to be
    // wrong, which repairs a difference nobody noticed.
    if (directoryUp_ &&
        (reconcileWanted_ ||
         now - lastReconcileMs_ >= static_cast<std::uint64_t>(options_.directoryTtlMs)))
        ReconcileDirectory();
    log_.ReportDropped();
}

// Takes over the packet of a Receive event and destroys it after handling, so nothing called from
// here may keep a pointer into its data.
void RoomServer::HandleEvent(HostEvent& event) {
    switch (event.type) {
        case HostEvent::Type::Connect:
            OnConnect(event.peer, event.connectId);
            break;
        case HostEvent::Type::Disconnect:
            OnDisconnect(event.peer);
            break;
        case HostEvent::Type::Receive:
            // Send and Broadcast pass this read time on to the host with whatever the message
            // causes. It is set back to 0 afterwards so that messages sent by a sweep or a
            // directory reply are not tied to an old packet.
            handlingReadUs_ = event.readUs;
            OnReceive(event.peer, event.packet);
            handlingReadUs_ = 0;
            enet_packet_destroy(event.packet);
            break;
    }
}

// Finds the listener a peer belongs to by asking each one; null when none claims it. OnConnect
// stores the answer, so the search runs once per connection.
Listener* RoomServer::HostOf(ENetPeer* peer) const {
    for (auto& host : hosts_) {
        if (host->Owns(peer)) return host.get();
    }
    return nullptr;
}

// Registers the player before deciding whether it may stay, because even a refused one has to be
// sent its reason and be found again by OnDisconnect. ENet reuses peer slots, so connectId is kept
// and goes with the peer into each Send and Disconnect.
void RoomServer::OnConnect(ENetPeer* peer, std::uint32_t connectId) {
    auto player = std::make_unique<ServerPlayer>(peer, nextConnectionId_++, NowMs(),
                                                 options_.messagesPerSecond, options_.messageBurst,
                                                 options_.statesPerSecond, options_.stateBurst);
    player->host = HostOf(peer);
    player->connectId = connectId;
    player->address = peer->address.host;
    UseOf(player->address).lastSeenMs = player->connectedAtMs;
    RangeUseOf(player->address).lastSeenMs = player->connectedAtMs;
    std::string why;
    ServerPlayer& added = *player;
    // playersById_ only borrows the pointer; players_ owns the player. Both entries have to be
    // removed together, as OnDisconnect does.
    playersById_[player->id] = player.get();
    players_[peer] = std::move(player);
    if (!MayConnect(added.address, why)) {
        Refuse(added, why);
        return;
    }
    ++UseOf(added.address).connections;
    ++RangeUseOf(added.address).connections;
    // Marks that this connection is in the two counts. A refused one stays false: its messages are
    // ignored, and its disconnect takes nothing off the counts.
    added.counted = true;
    log_.Debug("connection " + std::to_string(added.id) + " from " + AddressText(added.address) +
               " opened");
}

// Called before the new connection is counted, so with a limit of 4 the fifth is refused. The
// address is checked before its range, so the client is told the narrower reason.
bool RoomServer::MayConnect(std::uint32_t address, std::string& why) {
    const AddressUse& use = UseOf(address);
    if (use.connections >= options_.maxConnectionsPerAddress) {
        log_.Warning("connection from " + AddressText(address) + " refused: " +
                     std::to_string(use.connections) + " connections from that address already");
        why = "too many connections from your address";
        return false;
    }
    const AddressUse& range = RangeUseOf(address);
    if (range.connections >= options_.ConnectionsPerRange()) {
        log_.Warning("connection from " + AddressText(address) +
                     " refused: " + std::to_string(range.connections) + " connections from " +
                     RangeText(address) + " already");
        why = "too many connections from your network";
        return false;
    }
    return true;
}

// Told why, then let go once that has left; its traffic meanwhile is ignored.
void RoomServer::Refuse(ServerPlayer& player, const std::string& why) {
    Send(player, WithReason(MsgType::Rejected, why));
    player.host->Disconnect(player.peer, player.connectId, true);
}

// Makes the entry on first use; for a known address try_emplace leaves the entry and its join
// budget as they are. Even a plain lookup therefore adds an address, and ForgetQuietAddresses
// removes it again.
AddressUse& RoomServer::UseOf(std::uint32_t address) {
    return addresses_
        .try_emplace(address, options_.joinsPerMinute, options_.maxConnectionsPerAddress)
        .first->second;
}

// The same bookkeeping for the whole range, in a table keyed by RangeOf, with limits that cover
// neighbours who share a network.
AddressUse& RoomServer::RangeUseOf(std::uint32_t address) {
    // Four addresses' worth of joins.
    return ranges_
        .try_emplace(RangeOf(address), 4.0 * options_.joinsPerMinute,
                     4.0 * options_.maxConnectionsPerAddress)
        .first->second;
}

// The only place where a single player is removed; kicks and refusals merely ask the host to
// disconnect and wait for this event. The room is left first, while the player still exists,
// because the others must be told its actor number.
void RoomServer::OnDisconnect(ENetPeer* peer) {
    const auto it = players_.find(peer);
    if (it == players_.end()) return;
    ServerPlayer& player = *it->second;
    if (player.room) LeaveCurrentRoom(player);
    if (player.counted) {
        for (AddressUse* use : {&UseOf(player.address), &RangeUseOf(player.address)}) {
            --use->connections;
            // Starts the memory period: the entry outlives its last connection by
            // kAddressMemoryMs.
            use->lastSeenMs = NowMs();
        }
    }
    log_.Debug("connection " + std::to_string(player.id) + " closed");
    // Goes before players_.erase, which destroys the player that the id is read from.
    playersById_.erase(player.id);
    players_.erase(it);
}

// Covers connections that never got as far as Welcome; ReapIdleConnections takes those that did.
// The player stays in players_ until its Disconnect event comes, so the loop does not change the
// map it walks.
void RoomServer::KickSilentClients(std::uint64_t now) {
    for (auto& [peer, player] : players_) {
        if (player->welcomed || !player->counted ||
            now - player->connectedAtMs < std::uint64_t(options_.helloTimeoutMs))
            continue;
        log_.Warning(Describe(*player) + " sent no hello; disconnecting");
        player->connectedAtMs = now;  // once per timeout, not every sweep
        player->host->Disconnect(peer, player->connectId, false);
    }
}

// lastMessageMs moves only for messages that passed the checks in HandleMessage, so malformed
// packets or a flood over the rate do not keep a connection open.
void RoomServer::ReapIdleConnections(std::uint64_t now) {
    const auto limit = static_cast<std::uint64_t>(options_.idleTimeoutMs);
    for (auto& [peer, player] : players_) {
        if (!player->welcomed || now - player->lastMessageMs < limit) continue;
        log_.Info(Describe(*player) + " sent nothing for " + Seconds(options_.idleTimeoutMs) +
                  "; disconnecting");
        player->lastMessageMs = now;  // once per timeout, not every sweep
        player->host->Disconnect(peer, player->connectId, false);
    }
}

// A message accepted from any member keeps the room alive. Idle rooms are collected first, because
// CloseRoom erases from rooms_ and would break the loop over it.
void RoomServer::ReapIdleRooms(std::uint64_t now) {
    const auto limit = static_cast<std::uint64_t>(options_.roomIdleTimeoutMs);
    std::vector<Room*> idle;
    for (auto& [name, room] : rooms_) {
        if (now - room->lastActivityMs >= limit) idle.push_back(room.get());
    }
    for (Room* room : idle) {
        log_.Info(room->name() + " closed: nothing heard for " +
                  Seconds(options_.roomIdleTimeoutMs));
        CloseRoom(*room);
    }
}

// Asks the matchmaker about each room, then closes the ones that are due in a second loop, since
// closing erases them from rooms_. The log lines come before CloseRoom because the room no longer
// exists after it.
void RoomServer::CheckRoomDeadlines(std::uint64_t now) {
    std::vector<std::pair<Room*, Matchmaker::Verdict>> due;
    for (auto& [name, room] : rooms_) {
        const Matchmaker::Verdict verdict = matchmaker_.Check(*room, now);
        if (verdict != Matchmaker::Verdict::Keep) due.emplace_back(room.get(), verdict);
    }
    for (auto [room, verdict] : due) {
        switch (verdict) {
            case Matchmaker::Verdict::StartMissed: {
                ServerPlayer* master = nullptr;
                for (ServerPlayer* p : room->players())
                    if (p->actor == room->master()) master = p;
                // The strike goes to the current master, who may have inherited the room; the
                // creator's address stands in if no member has the master's number.
                const std::uint32_t address = master ? master->address : room->creatorAddress;
                matchmaker_.Strike(address, now);
                log_.Warning(room->name() + " closed: its master (" + AddressText(address) +
                             ") did not start the match within " + Seconds(options_.startLimitMs) +
                             "; a strike for " + RangeText(address));
                break;
            }
            case Matchmaker::Verdict::WaitedTooLong:
                // Not held against anyone: the master is asked to search again.
                log_.Info(room->name() + " closed: it waited alone for " +
                          Seconds(options_.waitLimitMs) + "; its master searches again");
                break;
            case Matchmaker::Verdict::Expired:
                log_.Info(room->name() + " closed: it lived " + Seconds(options_.roomLifetimeMs));
                break;
            case Matchmaker::Verdict::Keep:
                break;
        }
        CloseRoom(*room);
    }
}

// Sends everyone out one by one, so those still inside get the usual PlayerLeft, and perhaps
// MasterSwitched, before their own RoomLeft. The room reference is dead once this returns.
void RoomServer::CloseRoom(Room& room) {
    // The last one out erases the room, so walk a copy.
    const std::vector<ServerPlayer*> players = room.players();
    for (ServerPlayer* p : players) {
        LeaveCurrentRoom(*p);
        Send(*p, Simple(MsgType::RoomLeft));
    }
}

// An entry must stay while allRooms is above 0, even when nobody from there is connected: a room
// can outlive its creator's visit, and when it closes the count is taken down. With the entry
// gone, a fresh one would go from 0 to -1.
void RoomServer::ForgetQuietAddresses(std::uint64_t now) {
    const auto quiet = [now](const auto& entry) {
        const AddressUse& use = entry.second;
        return use.connections == 0 && use.allRooms == 0 &&
               now - use.lastSeenMs >= kAddressMemoryMs;
    };
    std::erase_if(addresses_, quiet);
    std::erase_if(ranges_, quiet);
}

// Records a message that was ignored; it neither answers nor disconnects the sender. Each drop is
// counted, but the log lines are limited per player, and the next line that gets through says how
// many were held back. After 30 silent drops it ends with "(30 similar lines suppressed)".
void RoomServer::Drop(ServerPlayer& player, const char* type, const std::string& why) {
    ++counters_.dropped;
    if (!player.logLines.Allow(NowMs())) {
        ++player.suppressedLogLines;
        return;
    }
    std::string line = "dropped " + std::string(type) + " from " + Describe(player) + ": " + why;
    if (player.suppressedLogLines > 0) {
        line += " (" + std::to_string(player.suppressedLogLines) + " similar lines suppressed)";
        player.suppressedLogLines = 0;
    }
    log_.Warning(line);
}

// Turns the peer into a connection id, so network traffic takes the same path as a direct call of
// HandleMessage.
void RoomServer::OnReceive(ENetPeer* peer, const ENetPacket* packet) {
    const auto it = players_.find(peer);
    if (it == players_.end()) return;
    HandleMessage(it->second->id, packet->data, packet->dataLength);
}

// Sorted, so the result does not depend on the order of the map.
std::vector<std::uint32_t> RoomServer::connectionIds() const {
    std::vector<std::uint32_t> ids;
    ids.reserve(playersById_.size());
    for (const auto& [id, player] : playersById_) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The gate in front of all handlers. The order counts: a packet must decode before its type can
// choose a budget, and only a message that passes the budget and the hello check refreshes the
// idle timers.
void RoomServer::HandleMessage(std::uint32_t connection, const std::uint8_t* data,
                               std::size_t size) {
    const auto it = playersById_.find(connection);
    if (it == playersById_.end()) return;
    ServerPlayer& player = *it->second;
    if (!player.counted) return;  // refused; its disconnect is on the way
    ++counters_.received;
    std::string error;
    const auto m = NetMessage::Decode(data, size, &error);
    if (!m) {
        Drop(player, "packet", "malformed: " + error);
        return;
    }
    // State updates have a budget of their own, so a busy stream of them cannot use up what joins,
    // events and calls need.
    RateLimiter& budget = m->type == MsgType::State ? player.states : player.messages;
    if (!budget.Allow(NowMs())) {
        Drop(player, NetMessage::TypeName(m->type), "over the message rate");
        return;
    }
    if (!player.welcomed && m->type != MsgType::Hello) {
        Drop(player, NetMessage::TypeName(m->type), "no hello yet");
        return;
    }
    // Outside a room only searching keeps a connection: lobby messages alone are keep-alives.
    const bool lobbyOnly = m->type == MsgType::JoinLobby || m->type == MsgType::LeaveLobby;
    if (player.room || !lobbyOnly) player.lastMessageMs = NowMs();
    if (player.room) player.room->lastActivityMs = NowMs();
    Dispatch(player, *m);
}

// The handlers can rely on a welcomed sender, except HandleHello itself, but each still has to
// check the room, the master role and the ranges.
void RoomServer::Dispatch(ServerPlayer& player, const NetMessage& m) {
    switch (m.type) {
        case MsgType::Hello:
            HandleHello(player, m);
            return;
        case MsgType::JoinLobby:
            player.inLobby = true;
            Send(player, Simple(MsgType::LobbyJoined));
            return;
        case MsgType::LeaveLobby:
            player.inLobby = false;
            Send(player, Simple(MsgType::LobbyLeft));
            return;
        case MsgType::JoinRandom:
            HandleJoinRandom(player);
            return;
        case MsgType::CreateRoom:
            HandleCreateRoom(player, m);
            return;
        case MsgType::LeaveRoom:
            HandleLeaveRoom(player);
            return;
        case MsgType::SetRoomFlags:
            HandleRoomFlags(player, m);
            return;
        case MsgType::RaiseEvent:
            HandleEvent(player, m);
            return;
        case MsgType::Rpc:
            HandleRpc(player, m);
            return;
        case MsgType::Spawn:
            HandleSpawn(player, m);
            return;
        case MsgType::Despawn:
            HandleDespawn(player, m);
            return;
        case MsgType::LoadScene:
            HandleLoadScene(player, m);
            return;
        case MsgType::State:
            HandleState(player, m);
            return;
        case MsgType::JoinTicket:
            HandleJoinTicket(player, m);
            return;
        // Types that only the server sends, and others without a case above, end here and are
        // dropped.
        default:
            Drop(player, NetMessage::TypeName(m.type), "not a client message");
            return;
    }
}

// Both name and version must match exactly; there is no notion of a compatible version. A refused
// client gets the reason, and passing true to Disconnect lets that message leave first.
void RoomServer::HandleHello(ServerPlayer& player, const NetMessage& m) {
    if (player.welcomed) {
        Drop(player, "Hello", "already welcomed");
        return;
    }
    if (m.name != options_.appName || m.version != options_.appVersion) {
        log_.Info(Describe(player) + " refused: it runs " + m.name + " " + m.version +
                  ", we serve " + options_.appName + " " + options_.appVersion);
        Send(player, WithReason(MsgType::Rejected, "this server runs " + options_.appName + " " +
                                                       options_.appVersion));
        player.host->Disconnect(player.peer, player.connectId, true);
        return;
    }
    player.welcomed = true;
    Send(player, Simple(MsgType::Welcome));
}

// Drops the message itself, so a handler simply returns when this is false.
bool RoomServer::RequireRoom(ServerPlayer& player, const NetMessage& m) {
    if (player.room) return true;
    Drop(player, NetMessage::TypeName(m.type), "not in a room");
    return false;
}

// The role is looked up for each message, because it can pass to another player whenever someone
// leaves.
bool RoomServer::RequireMaster(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return false;
    if (player.room->master() == player.actor) return true;
    Drop(player, NetMessage::TypeName(m.type), "only the master may do this");
    return false;
}

// Tries this server's rooms first and the directory only when none is listed here.
void RoomServer::HandleJoinRandom(ServerPlayer& player) {
    if (player.room) {
        Drop(player, "JoinRandom", "already in a room");
        return;
    }
    if (player.waiting != ServerPlayer::DirectoryWait::None) {
        Drop(player, "JoinRandom", "a join is already under way");
        return;
    }
    // A room waiting here is taken at once; otherwise, with the directory, every open room of
    // every server is a candidate; without it (or when it cannot take the request) none is.
    if (!matchmaker_.listed().empty() || !directoryUp_ || !TakeFromDirectory(player))
        JoinLocalRandom(player);
}

// Also the fallback when the directory fails or is too slow, so it always answers: with a room or
// with JoinRandomFailed.
void RoomServer::JoinLocalRandom(ServerPlayer& player) {
    // Only a join that happens counts against the address's budget.
    Room* room = matchmaker_.Pick(NowMs());
    if (!room) {
        Send(player, WithReason(MsgType::JoinRandomFailed, "no open room"));
        return;
    }
    std::string why;
    if (!MayJoin(player, why)) {
        Send(player, WithReason(MsgType::JoinRandomFailed, why));
        return;
    }
    JoinRoom(player, *room, false);
}

// For rooms the directory named. The room can have filled, closed or gone between the directory's
// answer and now, so it is checked again. No MayJoin here: the join was charged when the directory
// was asked.
void RoomServer::JoinOwnRoom(ServerPlayer& player, const std::string& name) {
    const auto it = rooms_.find(name);
    if (it == rooms_.end() || !it->second->Joinable()) {
        Send(player, WithReason(MsgType::JoinRandomFailed, "no open room"));
        return;
    }
    JoinRoom(player, *it->second, false);
}

// The join is charged last, so a request refused for its size or for the room limits costs
// nothing. JoinedWaitingPair does its own charging and reports true when it has dealt with the
// request either way.
void RoomServer::HandleCreateRoom(ServerPlayer& player, const NetMessage& m) {
    if (player.room) {
        Drop(player, "CreateRoom", "already in a room");
        return;
    }
    if (player.waiting != ServerPlayer::DirectoryWait::None) {
        Drop(player, "CreateRoom", "a join is already under way");
        return;
    }
    const int limit = options_.maxPlayersPerRoom;
    // 0 is allowed and means the server's own maximum, which is put in below.
    if (m.number < 0 || m.number > limit) {
        Send(player, WithReason(MsgType::CreateRoomFailed,
                                "rooms hold at most " + std::to_string(limit) + " players"));
        return;
    }
    if (JoinedWaitingPair(player, m)) return;
    if (OverRoomBudget(player)) return;
    std::string why;
    if (!MayJoin(player, why)) {
        Send(player, WithReason(MsgType::CreateRoomFailed, why));
        return;
    }
    CreateRoom(player, m.number == 0 ? limit : m.number, m.flags);
}

// Two players who search in the same instant both find no room and both create one: a public
// room for two made while such a room waits is a join of the waiting one.
bool RoomServer::JoinedWaitingPair(ServerPlayer& player, const NetMessage& m) {
    if (!IsPublicPair(m)) return false;
    Room* waiting = matchmaker_.Pick(NowMs());
    if (!waiting) return false;
    std::string why;
    if (!MayJoin(player, why)) {
        Send(player, WithReason(MsgType::CreateRoomFailed, why));
        return true;
    }
    log_.Debug(Describe(player) + " asked for a room and joins " + waiting->name() +
               ", which waits for a player");
    JoinRoom(player, *waiting, false);
    return true;
}

// The room table, the sender's address and its /24 each hold a share of the rooms; a request
// past one is refused and told which.
bool RoomServer::OverRoomBudget(ServerPlayer& player) {
    if (static_cast<int>(rooms_.size()) >= options_.maxRooms) {
        log_.Warning("room limit of " + std::to_string(options_.maxRooms) + " reached");
        Send(player, WithReason(MsgType::CreateRoomFailed, "the server is full"));
        return true;
    }
    const AddressUse& range = RangeUseOf(player.address);
    int waiting = 0, rangeWaiting = 0;
    CountWaiting(player.address, waiting, rangeWaiting);
    if (waiting >= options_.maxRoomsPerAddress) {
        Drop(player, "CreateRoom",
             AddressText(player.address) + " already holds " + std::to_string(waiting) +
                 " rooms waiting for players");
        Send(player, WithReason(MsgType::CreateRoomFailed, "too many rooms from your address"));
        return true;
    }
    if (rangeWaiting >= options_.RoomsPerRange() || range.allRooms >= options_.AllRoomsPerRange()) {
        Drop(player, "CreateRoom",
             RangeText(player.address) + " already holds " + std::to_string(range.allRooms) +
                 " rooms, " + std::to_string(rangeWaiting) + " waiting for players");
        Send(player, WithReason(MsgType::CreateRoomFailed, "too many rooms from your network"));
        return true;
    }
    return false;
}

// Checks nothing itself; HandleCreateRoom has done so. Room numbers count up within one server, so
// another server can have a "room-1" too, and a directory answer means something only together
// with its instance.
void RoomServer::CreateRoom(ServerPlayer& player, int maxPlayers, std::uint8_t flags) {
    // Taken back in LeaveCurrentRoom when the room empties, through creatorAddress, so it works
    // out even if the creator left long before.
    ++UseOf(player.address).allRooms;
    ++RangeUseOf(player.address).allRooms;
    std::string name = "room-" + std::to_string(nextRoomNumber_++);
    auto room = std::make_unique<Room>(name, maxPlayers, (flags & NetMessage::kFlagOpen) != 0,
                                       (flags & NetMessage::kFlagVisible) != 0);
    room->creatorAddress = player.address;
    matchmaker_.Created(*room, NowMs());
    Room& ref = *room;
    rooms_[name] = std::move(room);
    log_.Debug(Describe(player) + " created " + name);
    JoinRoom(player, ref, true);
}

// Not just a question: true has used up one join of both the address and its range, so call it
// once per attempt. Callers that end up without a join give it back with Refund.
bool RoomServer::MayJoin(ServerPlayer& player, std::string& why) {
    const std::uint64_t now = NowMs();
    AddressUse& use = UseOf(player.address);
    if (!use.joins.Allow(now)) {
        Drop(player, "join",
             "over " + std::to_string(options_.joinsPerMinute) + " joins a minute from " +
                 AddressText(player.address));
        why = "too many joins from your address; try again in a minute";
        return false;
    }
    if (!RangeUseOf(player.address).joins.Allow(now)) {
        // The address had already paid when the range refused, so it gets its join back.
        use.joins.Refund();
        Drop(player, "join", "over the joins a minute of " + RangeText(player.address));
        why = "too many joins from your network; try again in a minute";
        return false;
    }
    return true;
}

// Looks at the number as sent: a request with 0 is not matched even on a server whose rooms hold
// two.
bool RoomServer::IsPublicPair(const NetMessage& m) const {
    // The lobby's own request names two players; one for the server's own size is not matched.
    return m.number == 2 && (m.flags & NetMessage::kFlagOpen) &&
           (m.flags & NetMessage::kFlagVisible);
}

// Counts rooms that have not started and still have a free place, by who created them. Two made
// from this address and one by a neighbour in its range give 2 and 3. It walks every room, which
// is fine for a creation but not for each message.
void RoomServer::CountWaiting(std::uint32_t address, int& fromAddress, int& fromRange) const {
    fromAddress = fromRange = 0;
    const std::uint32_t range = RangeOf(address);
    for (const auto& [name, room] : rooms_) {
        if (room->started || room->Full() || RangeOf(room->creatorAddress) != range) continue;
        ++fromRange;
        if (room->creatorAddress == address) ++fromAddress;
    }
}

void RoomServer::OnRoomStarted(Room& room) {
    log_.Debug(room.name() + " started");
}

// The newcomer first gets RoomJoined, then one Spawned for each existing object, so it knows the
// room before anything appears in it. Only then do the others hear of it. The caller has checked
// that there is a place.
void RoomServer::JoinRoom(ServerPlayer& player, Room& room, bool created) {
    room.lastActivityMs = NowMs();
    const std::int32_t actor = room.Add(&player);
    matchmaker_.Joined(room, room.lastActivityMs);
    NetMessage joined = Simple(MsgType::RoomJoined);
    joined.name = room.name();
    joined.actor = actor;
    joined.master = room.master();
    joined.number = room.maxPlayers();
    joined.flags =
        static_cast<std::uint8_t>(RoomFlagsOf(room) | (created ? NetMessage::kFlagCreated : 0));
    joined.scene = room.sceneIndex();
    joined.actors = room.Actors();
    Send(player, joined);
    for (const RoomObject& o : room.objects()) {
        NetMessage spawned = Simple(MsgType::Spawned);
        spawned.actor = o.owner;
        spawned.viewId = o.viewId;
        spawned.path = o.path;
        spawned.state.position = o.position;
        spawned.state.rotation = o.rotation;
        Send(player, spawned);
    }
    Broadcast(room, WithActor(MsgType::PlayerEntered, actor), &player);
    // Last, with the new player counted: a room that is now full leaves the list and the
    // directory, and one just created enters them.
    UpdateJoinable(room);
}

void RoomServer::HandleLeaveRoom(ServerPlayer& player) {
    if (!player.room) {
        Drop(player, "LeaveRoom", "not in a room");
        return;
    }
    LeaveCurrentRoom(player);
    Send(player, Simple(MsgType::RoomLeft));
}

// Needs player.room to be set. It sends the leaver nothing, since the leaver may already be
// disconnected; callers that want a RoomLeft send it themselves. The room may be destroyed here,
// so no one may use a reference to it afterwards.
void RoomServer::LeaveCurrentRoom(ServerPlayer& player) {
    Room& room = *player.room;
    // Read before Remove, because the others are told this number once the player is out.
    const std::int32_t actor = player.actor;
    bool masterChanged = false;
    const std::vector<std::int32_t> removed = room.Remove(&player, masterChanged);
    if (room.players().empty()) {
        // Must come before the erase: the matchmaker's list holds plain pointers to rooms.
        UpdateJoinable(room);  // unlists it
        log_.Debug(room.name() + " closed: empty");
        --UseOf(room.creatorAddress).allRooms;
        --RangeUseOf(room.creatorAddress).allRooms;
        rooms_.erase(room.name());
        return;
    }
    matchmaker_.Left(room, NowMs());
    // The others lose the objects first, then hear that the owner left, and only then who the new
    // master is.
    for (std::int32_t viewId : removed) {
        NetMessage gone = Simple(MsgType::Despawned);
        gone.viewId = viewId;
        Broadcast(room, gone, nullptr);
    }
    Broadcast(room, WithActor(MsgType::PlayerLeft, actor), nullptr);
    if (masterChanged) Broadcast(room, WithActor(MsgType::MasterSwitched, room.master()), nullptr);
    UpdateJoinable(room);
}

// Brings the matchmaker's list and the directory in line with the room. Call it after each change
// to its players or flags; when nothing changed it does nothing. An empty room is unwanted
// whatever its flags say.
void RoomServer::UpdateJoinable(Room& room) {
    const bool listed = room.joinableIndex >= 0;
    const bool wanted = room.Joinable() && !room.players().empty();
    if (listed == wanted) return;
    if (wanted) {
        matchmaker_.List(room);
        // Set on each listing, so a full room that loses a player starts waiting anew and goes
        // behind those that have been open longer.
        room.openSinceMs = WallMs();
        // A full queue loses the request, so the next Reconcile sends the whole list. With the
        // directory down nothing is noted here, because Connected asks for a Reconcile anyway.
        if (directoryUp_ && !directory_->Publish(room.name(), room.openSinceMs))
            reconcileWanted_ = true;
        return;
    }
    matchmaker_.Unlist(room);
    if (directoryUp_ && !directory_->Unpublish(room.name())) reconcileWanted_ = true;
}

// Sets both flags from one message, so a client has to send the pair each time. The master gets
// the RoomFlags answer like everyone else, and the listing is updated once both are in place.
void RoomServer::HandleRoomFlags(ServerPlayer& player, const NetMessage& m) {
    if (!RequireMaster(player, m)) return;
    Room& room = *player.room;
    room.SetOpen((m.flags & NetMessage::kFlagOpen) != 0);
    room.SetVisible((m.flags & NetMessage::kFlagVisible) != 0);
    if (!room.open() && matchmaker_.ClosedByMaster(room)) OnRoomStarted(room);
    NetMessage flags = Simple(MsgType::RoomFlags);
    flags.flags = RoomFlagsOf(room);
    Broadcast(room, flags, nullptr);
    UpdateJoinable(room);
}

void RoomServer::HandleEvent(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return;
    NetMessage relay = Simple(MsgType::Event);
    relay.actor = player.actor;  // the server says who sent it, never the client
    relay.code = m.code;
    relay.payload = m.payload;
    // NetTarget::All includes the sender, who then gets its own event back; any other target
    // leaves the sender out.
    Broadcast(*player.room, relay, m.target == NetTarget::All ? nullptr : &player);
}

void RoomServer::HandleRpc(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return;
    if (m.name.empty()) {
        Drop(player, "Rpc", "no method name");
        return;
    }
    // Scene views belong to the scene and are not in the room's object list, so they pass without
    // a lookup. Any other view must have been spawned and still exist.
    if (!NetIds::IsSceneView(m.viewId) && !player.room->FindObject(m.viewId)) {
        Drop(player, "Rpc", "no object with view id " + std::to_string(m.viewId));
        return;
    }
    NetMessage relay = Simple(MsgType::RpcCall);
    relay.actor = player.actor;
    relay.viewId = m.viewId;
    relay.name = m.name;
    relay.payload = m.payload;
    Broadcast(*player.room, relay, m.target == NetTarget::All ? nullptr : &player);
}

// The client picks the view id itself, so it is checked to be in the sender's own range and
// unused. The object is then stored, because JoinRoom replays the list to players who come later.
void RoomServer::HandleSpawn(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return;
    Room& room = *player.room;
    // Multiples of kViewIdsPerActor are refused even when the owner matches.
    if (NetIds::OwnerOf(m.viewId) != player.actor || m.viewId % NetIds::kViewIdsPerActor == 0) {
        Drop(player, "Spawn", "view id " + std::to_string(m.viewId) + " is not this player's");
        return;
    }
    if (room.FindObject(m.viewId)) {
        Drop(player, "Spawn", "view id " + std::to_string(m.viewId) + " already exists");
        return;
    }
    if (m.path.empty()) {
        Drop(player, "Spawn", "no template path");
        return;
    }
    if (room.ObjectsOwnedBy(player.actor) >= options_.maxObjectsPerPlayer) {
        Drop(player, "Spawn",
             "object limit of " + std::to_string(options_.maxObjectsPerPlayer) + " reached");
        return;
    }
    room.AddObject({player.actor, m.viewId, m.path, m.state.position, m.state.rotation});
    NetMessage relay = Simple(MsgType::Spawned);
    relay.actor = player.actor;
    relay.viewId = m.viewId;
    relay.path = m.path;
    relay.state.position = m.state.position;
    relay.state.rotation = m.state.rotation;
    Broadcast(room, relay, &player);
}

void RoomServer::HandleDespawn(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return;
    Room& room = *player.room;
    const RoomObject* object = room.FindObject(m.viewId);
    // Unknown ids and other players' objects are refused alike; not even the master can remove
    // what another player spawned.
    if (!object || object->owner != player.actor) {
        Drop(player, "Despawn",
             "view id " + std::to_string(m.viewId) + " is not this player's object");
        return;
    }
    room.RemoveObject(m.viewId);
    NetMessage relay = Simple(MsgType::Despawned);
    relay.viewId = m.viewId;
    Broadcast(room, relay, &player);
}

void RoomServer::HandleLoadScene(ServerPlayer& player, const NetMessage& m) {
    if (!RequireMaster(player, m)) return;
    if (m.number < 0 || m.number > kMaxSceneIndex) {
        Drop(player, "LoadScene", "scene index " + std::to_string(m.number) + " out of range");
        return;
    }
    // Stored as well as relayed, so someone who joins later finds the scene in RoomJoined.
    player.room->SetSceneIndex(m.number);
    if (matchmaker_.SceneLoaded(*player.room)) OnRoomStarted(*player.room);
    NetMessage relay = Simple(MsgType::SceneLoad);
    relay.actor = player.actor;
    relay.number = m.number;
    Broadcast(*player.room, relay, &player);
}

// Relays a state without storing it. A late joiner therefore gets an object where it was spawned,
// and its place now with the owner's next update.
void RoomServer::HandleState(ServerPlayer& player, const NetMessage& m) {
    if (!RequireRoom(player, m)) return;
    Room& room = *player.room;
    const RoomObject* object = room.FindObject(m.viewId);
    // A spawned object is moved by its owner. A scene view has no object and is moved by the
    // master, so that right passes on when the master changes.
    const bool mine = object ? object->owner == player.actor
                             : NetIds::IsSceneView(m.viewId) && room.master() == player.actor;
    if (!mine) {
        Drop(player, "State", "view id " + std::to_string(m.viewId) + " is not this player's");
        return;
    }
    NetMessage relay = Simple(MsgType::StateRelay);
    relay.actor = player.actor;
    relay.viewId = m.viewId;
    relay.state = m.state;
    // Unreliable and on its own channel: a lost update is replaced by the next one, and waiting
    // for it to be sent again would only delay newer ones.
    Broadcast(room, relay, &player, NetMessage::kStateChannel, false);
}

std::string RoomServer::directoryInstance() const {
    return directory_ ? directory_->settings().instance : "";
}

// Runs after the listeners are open, since the address it publishes can contain ports the kernel
// picked.
void RoomServer::StartDirectory() {
    RoomDirectory::Settings settings;
    settings.host = options_.directoryHost;
    settings.port = options_.directoryPort;
    // Builds that cannot play together never see each other's rooms.
    settings.prefix = options_.appName + ":" + options_.appVersion + ":";
    // Eight random bytes, 16 hex digits, drawn anew at each start, so a restarted server does not
    // pass for its earlier self.
    settings.instance = RoomDirectory::RandomHex(8);
    std::string host;
    std::uint16_t publicPort = 0;
    ServerOptions::SplitHostPort(options_.publicAddress, host, publicPort);
    // A public address without a port gets the one listened on. With public address "h", port 7000
    // and WebSocket port 7001, the entry becomes "h:7000 h:7001", which OnTaken splits at the
    // space.
    settings.publicAddress =
        publicPort != 0 ? options_.publicAddress : host + ":" + std::to_string(port());
    // A browser sent here needs the WebSocket port: it rides in the same entry, after a space.
    if (webSocketPort_ != 0)
        settings.publicAddress += " " + host + ":" + std::to_string(webSocketPort_);
    settings.ttlMs = options_.directoryTtlMs;
    settings.ticketTtlMs = options_.ticketTtlMs;
    directory_ = std::make_unique<RoomDirectory>(std::move(settings), log_);
    // Set before Start, as the worker may call it from then on. It runs on the worker thread and
    // only raises the flag; the replies are fetched by Poll.
    directory_->SetArrivedCallback([this] {
        {
            std::lock_guard lock(arrivedMutex_);
            arrived_ = true;
        }
        arrivedSignal_.notify_one();
    });
    directory_->Start();
}

// False means nothing was queued or sent, and the caller should try locally. True also covers a
// player over its join budget, who has been told so by then.
bool RoomServer::TakeFromDirectory(ServerPlayer& player) {
    std::string why;
    if (!MayJoin(player, why)) {
        Send(player, WithReason(MsgType::JoinRandomFailed, why));
        return true;
    }
    // The ticket is made before a room is known, so the directory can reserve the room for it in
    // the same step that takes it.
    const std::string ticket = RoomDirectory::NewTicket();
    if (ticket.empty() || !directory_->Take(player.id, ticket)) {
        // The caller goes on to JoinLocalRandom, which charges the address itself.
        UseOf(player.address).joins.Refund();
        return false;
    }
    player.waiting = ServerPlayer::DirectoryWait::Take;
    player.waitingSinceMs = NowMs();
    player.ticket = ticket;
    return true;
}

// The second half of a redirect: the player comes from another server with a ticket for a room
// here. Failures are reported as JoinRandomFailed, since the client is still in the middle of a
// random join. The checks that cost nothing come before the join is charged.
void RoomServer::HandleJoinTicket(ServerPlayer& player, const NetMessage& m) {
    if (player.room) {
        Drop(player, "JoinTicket", "already in a room");
        return;
    }
    if (player.waiting != ServerPlayer::DirectoryWait::None) {
        Drop(player, "JoinTicket", "a join is already under way");
        return;
    }
    // Tests the form only; whether the ticket reserves anything is for the directory to say in
    // OnClaimed.
    if (!RoomDirectory::IsTicket(m.ticket)) {
        Drop(player, "JoinTicket", "not a ticket");
        Send(player, WithReason(MsgType::JoinRandomFailed, "ticket not valid"));
        return;
    }
    if (!directoryUp_) {
        Send(player, WithReason(MsgType::JoinRandomFailed, "the room directory is out of reach"));
        return;
    }
    std::string why;
    if (!MayJoin(player, why)) {
        Send(player, WithReason(MsgType::JoinRandomFailed, why));
        return;
    }
    if (!directory_->Claim(player.id, m.ticket)) {
        Send(player, WithReason(MsgType::JoinRandomFailed, "the room directory is busy"));
        return;
    }
    player.waiting = ServerPlayer::DirectoryWait::Claim;
    player.waitingSinceMs = NowMs();
}

void RoomServer::HandleDirectoryReplies() {
    if (!directory_) return;
    std::vector<RoomDirectory::Reply> replies;
    directory_->TakeReplies(replies);
    for (const RoomDirectory::Reply& r : replies) {
        switch (r.kind) {
            case RoomDirectory::Reply::Kind::Connected:
                // Rooms opened meanwhile, and those matched while it was away, are put right
                // before this server takes anything from it.
                directoryUp_ = true;
                reconcileWanted_ = true;
                break;
            case RoomDirectory::Reply::Kind::Lost:
                // Players still waiting are not touched here: a failed reply or
                // ExpireDirectoryWaits ends their wait.
                directoryUp_ = false;
                break;
            case RoomDirectory::Reply::Kind::Taken:
                OnTaken(r);
                break;
            case RoomDirectory::Reply::Kind::Claimed:
                OnClaimed(r);
                break;
            case RoomDirectory::Reply::Kind::Oldest:
                OnOldest(r);
                break;
        }
    }
    // After the loop, so several reasons in one batch cost a single Reconcile.
    if (reconcileWanted_ && directoryUp_) ReconcileDirectory();
}

// Matches a reply to the player who asked and ends the wait. Null means the connection is gone, or
// its wait timed out or is of another kind; the caller must then see to the room the reply
// carries.
ServerPlayer* RoomServer::EndWait(std::uint32_t id, ServerPlayer::DirectoryWait kind) {
    const auto it = playersById_.find(id);
    if (it == playersById_.end() || it->second->waiting != kind) return nullptr;
    it->second->waiting = ServerPlayer::DirectoryWait::None;
    return it->second;
}

// Four outcomes: no answer falls back to the rooms here, no room is a failure, a room of this
// instance is joined at once, and a room elsewhere becomes a Redirect with the ticket that
// reserves it.
void RoomServer::OnTaken(const RoomDirectory::Reply& r) {
    ServerPlayer* player = EndWait(r.player, ServerPlayer::DirectoryWait::Take);
    if (!player) {
        Republish(r);  // its joiner went or gave up meanwhile
        return;
    }
    const std::string ticket = std::move(player->ticket);
    player->ticket.clear();
    // Nothing was joined, so the address gets its join back. This has to come before
    // JoinLocalRandom, which charges again if it finds a room.
    if (!r.answered || r.room.empty()) UseOf(player->address).joins.Refund();
    if (!r.answered) {
        JoinLocalRandom(*player);
        return;
    }
    if (r.room.empty()) {
        Send(*player, WithReason(MsgType::JoinRandomFailed, "no open room"));
        return;
    }
    if (r.instance == directory_->settings().instance) {
        JoinOwnRoom(*player, r.room);
        return;
    }
    // "ENet address[ WebSocket address]"
    const std::size_t space = r.address.find(' ');
    // Without a space find gives npos, and substr then returns the whole text; the WebSocket part
    // stays empty.
    const std::string address = r.address.substr(0, space);
    const std::string webAddress = space == std::string::npos ? "" : r.address.substr(space + 1);
    std::string host;
    std::uint16_t port = 0, webPort = 0;
    // The entry was written by another server, so it is checked before a client is sent there.
    // Only the ports and the result matter here; host is overwritten by the second call.
    if (!ServerOptions::SplitHostPort(address, host, port) || port == 0 ||
        (space != std::string::npos &&
         (!ServerOptions::SplitHostPort(webAddress, host, webPort) || webPort == 0))) {
        log_.Error("room directory: instance " + r.instance + " has a bad address '" +
                   r.address.substr(0, 64) + "'");
        Send(*player, WithReason(MsgType::JoinRandomFailed, "no open room"));
        return;
    }
    NetMessage redirect = Simple(MsgType::Redirect);
    redirect.address = address;
    redirect.webAddress = webAddress;
    redirect.ticket = ticket;
    Send(*player, redirect);
    log_.Debug(Describe(*player) + " sent to " + r.address + " for " + r.room + " of instance " +
               r.instance);
}

void RoomServer::OnClaimed(const RoomDirectory::Reply& r) {
    ServerPlayer* player = EndWait(r.player, ServerPlayer::DirectoryWait::Claim);
    if (!player) {
        Republish(r);
        return;
    }
    if (!r.answered) {
        Send(*player, WithReason(MsgType::JoinRandomFailed, "the room directory is out of reach"));
        return;
    }
    // A ticket can be real and still belong to another server's room; that room's name might exist
    // here as well, so the instance has to match.
    if (r.room.empty() || r.instance != directory_->settings().instance) {
        log_.Info(Describe(*player) + " showed a ticket that is not valid here");
        Send(*player, WithReason(MsgType::JoinRandomFailed, "ticket not valid"));
        return;
    }
    JoinOwnRoom(*player, r.room);
}

// The room left the open list when it was taken or claimed, so it has to be put back if its joiner
// is gone. It keeps its old openSinceMs and with it its place in the order. Rooms of other
// instances are left to their own server's Reconcile.
void RoomServer::Republish(const RoomDirectory::Reply& r) {
    if (!r.answered || r.instance != directory_->settings().instance) return;
    const auto it = rooms_.find(r.room);
    if (it != rooms_.end() && it->second->Joinable() && directoryUp_ &&
        !directory_->Publish(r.room, it->second->openSinceMs))
        reconcileWanted_ = true;
}

void RoomServer::ExpireDirectoryWaits(std::uint64_t now) {
    for (auto& [peer, player] : players_) {
        if (player->waiting == ServerPlayer::DirectoryWait::None ||
            now - player->waitingSinceMs < kDirectoryWaitMs)
            continue;
        const bool take = player->waiting == ServerPlayer::DirectoryWait::Take;
        player->waiting = ServerPlayer::DirectoryWait::None;
        player->ticket.clear();
        if (take) {
            UseOf(player->address).joins.Refund();
            // A random join can still be met by a room here; a ticket names one room that only the
            // directory knows, so the other branch can only fail.
            JoinLocalRandom(*player);
        } else {
            Send(*player,
                 WithReason(MsgType::JoinRandomFailed, "the room directory did not answer"));
        }
    }
}

// Sends the complete list of open rooms, which makes it the cure for any single Publish or
// Unpublish that was lost. Call it only while directoryUp_ is true.
void RoomServer::ReconcileDirectory() {
    std::vector<std::pair<std::string, std::int64_t>> open;
    open.reserve(matchmaker_.listed().size());
    for (const Room* room : matchmaker_.listed())
        open.emplace_back(room->name(), room->openSinceMs);
    // Stays true when the queue is full, so the next pass with the directory up tries again.
    reconcileWanted_ = !directory_->Reconcile(std::move(open));
    lastReconcileMs_ = NowMs();
}

// Only a room with one player counts, since closing it to move elsewhere disturbs nobody else.
// Null when no such room is listed.
Room* RoomServer::OldestWaitingRoom() const {
    Room* oldest = nullptr;
    for (Room* room : matchmaker_.listed()) {
        if (room->started || room->playerCount() != 1) continue;
        if (!oldest || room->openSinceMs < oldest->openSinceMs) oldest = room;
    }
    return oldest;
}

// Two servers can each have a player waiting alone, and neither would meet the other. One question
// at a time is under way, at most one a second.
void RoomServer::AskForOlderRooms(std::uint64_t now) {
    if (!directoryUp_ || oldestAsked_ || now - lastOldestAskMs_ < kOlderRoomCheckMs) return;
    const Room* waiting = OldestWaitingRoom();
    // A room just opened is in the directory for others' random joins first.
    if (!waiting || now - waiting->aloneSinceMs < kOlderRoomCheckMs) return;
    lastOldestAskMs_ = now;
    // True only if the question was queued; otherwise OnOldest would not come to clear it and no
    // further question would be asked.
    oldestAsked_ = directory_->FindOldestElsewhere();
}

// The waiting room is looked up again, because it may have filled or closed since the question was
// sent.
void RoomServer::OnOldest(const RoomDirectory::Reply& r) {
    oldestAsked_ = false;
    if (!r.answered || r.instance.empty()) return;
    Room* waiting = OldestWaitingRoom();
    if (!waiting) return;
    // The younger room gives way; the same age is settled by the instances' ids, so the two
    // servers never both ask their masters to move.
    const std::string& self = directory_->settings().instance;
    // For equal times the smaller id stays. With instances "3f" and "a0", the first sees "a0" >
    // "3f" and keeps its room, while the second sees the opposite and closes its own.
    if (r.sinceMs > waiting->openSinceMs ||
        (r.sinceMs == waiting->openSinceMs && r.instance > self))
        return;
    log_.Info(waiting->name() + " closed: an older room waits on instance " + r.instance +
              "; its master searches again");
    CloseRoom(*waiting);
}

// Reliable and to one player. An empty result from Encode means failure: it is logged and nothing
// is sent, so the caller does not learn of it.
void RoomServer::Send(ServerPlayer& player, const NetMessage& m) {
    std::string error;
    const std::vector<std::uint8_t> bytes = m.Encode(&error);
    if (bytes.empty()) {
        log_.Error("cannot encode " + std::string(NetMessage::TypeName(m.type)) + ": " + error);
        return;
    }
    player.host->Send(player.peer, player.connectId, bytes.data(), bytes.size(),
                      NetMessage::kReliableChannel, true, handlingReadUs_);
    ++counters_.relayed;
}

// Encodes once and sends the same bytes to each member, so the cost of encoding does not grow with
// the room. A null except reaches everyone. The relayed counter goes up per recipient, not per
// message.
void RoomServer::Broadcast(Room& room, const NetMessage& m, const ServerPlayer* except,
                           std::uint8_t channel, bool reliable) {
    std::string error;
    const std::vector<std::uint8_t> bytes = m.Encode(&error);
    if (bytes.empty()) {
        log_.Error("cannot encode " + std::string(NetMessage::TypeName(m.type)) + ": " + error);
        return;
    }
    for (ServerPlayer* p : room.players()) {
        if (p == except) continue;
        p->host->Send(p->peer, p->connectId, bytes.data(), bytes.size(), channel, reliable,
                      handlingReadUs_);
        ++counters_.relayed;
    }
}

}  // namespace rh
