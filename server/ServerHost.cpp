#include "server/ServerHost.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/net/EnetLibrary.h"
#include "server/OversizedPacket.h"

namespace rh {
namespace {

// Thousands of clients' datagrams can arrive between two passes; ENet's default socket buffer
// holds a few hundred. The kernel caps this at its configured maximum.
constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
// The longest an I/O thread goes without a full ENet service (resends, pings, timeouts); with
// nobody connected only handshakes need it, and a datagram wakes the thread anyway.
constexpr int kUpkeepMs = 5;
constexpr int kIdleUpkeepMs = 1000;

std::uint64_t NowUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// ENet binds its own socket without SO_REUSEPORT (SO_REUSEADDR is left off: on UDP it would
// let other sockets take the port's traffic); a host made without an address has an unbound
// one, which is given the option and bound here.
ENetHost* CreateShared(const ENetAddress& address, std::size_t peers) {
    ENetHost* host = enet_host_create(nullptr, peers, 2, 0, 0);
    if (!host) return nullptr;
    const int on = 1;
    ENetAddress bound{};
    if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        enet_socket_bind(host->socket, &address) != 0 ||
        enet_socket_get_address(host->socket, &bound) != 0) {
        enet_host_destroy(host);
        return nullptr;
    }
    host->address = bound;
    return host;
}

// ENet's receive hook carries no context of its own; the pass that reads names the host it
// reads for.
thread_local ServerHost* servicing = nullptr;

int InterceptOversized(ENetHost* host, ENetEvent*) {
    if (servicing) servicing->NoteOversized(host);
    return 0;  // ENet goes on and refuses it as before
}

}  // namespace

void ServerHost::SetOversizedNote(std::function<void(const std::string&)> note) {
    oversizedNote_ = std::move(note);
    host_->intercept = oversizedNote_ ? InterceptOversized : nullptr;
}

void ServerHost::NoteOversized(ENetHost* host) {
    const std::uint32_t bytes =
        OversizedPacket::Find(host->receivedData, host->receivedDataLength,
                              static_cast<std::uint32_t>(host->maximumPacketSize));
    if (bytes == 0 || !oversizedNote_) return;
    char address[64] = "?";
    enet_address_get_host_ip(&host->receivedAddress, address, sizeof address);
    oversizedNote_("packet of " + std::to_string(bytes) + " bytes from " + address + ":" +
                   std::to_string(host->receivedAddress.port) + " refused: over the " +
                   std::to_string(host->maximumPacketSize) + "-byte limit");
}

std::unique_ptr<ServerHost> ServerHost::Create(const std::string& address, std::uint16_t port,
                                               std::size_t peers, std::size_t perAddress,
                                               bool shared, std::string& error) {
    ENetAddress a{};
    if (enet_address_set_host_ip(&a, address.c_str()) != 0) {
        error = "not an IP address: " + address;
        return nullptr;
    }
    a.port = port;
    ENetHost* host = shared ? CreateShared(a, peers) : enet_host_create(&a, peers, 2, 0, 0);
    if (!host) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + " (port in use?)";
        return nullptr;
    }
    EnetLibrary::LimitTransport(host);
    // Refused before a peer is set up, so a flood of connects from one host costs little.
    host->duplicatePeers = std::min<std::size_t>(perAddress, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    return std::unique_ptr<ServerHost>(new ServerHost(host));
}

ServerHost::ServerHost(ENetHost* host)
    : host_(host), port_(host->address.port), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ServerHost::~ServerHost() {
    StopThread();
    for (Outgoing& o : outbox_) {
        if (o.packet) enet_packet_destroy(o.packet);
    }
    for (HostEvent& e : inbox_) {
        if (e.packet) enet_packet_destroy(e.packet);
    }
    enet_host_destroy(host_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

int ServerHost::socket() const {
    return host_->socket;
}

bool ServerHost::Owns(const ENetPeer* peer) const {
    return peer >= host_->peers && peer < host_->peers + host_->peerCount;
}

void ServerHost::Send(ENetPeer* peer, std::uint32_t connectId, const std::uint8_t* data,
                      std::size_t size, std::uint8_t channel, bool reliable, std::uint64_t readUs) {
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    std::lock_guard lock(mutex_);
    outbox_.push_back({peer, connectId, packet, channel, false, readUs});
    queued_ = true;
}

void ServerHost::Disconnect(ENetPeer* peer, std::uint32_t connectId, bool afterQueuedSends) {
    std::lock_guard lock(mutex_);
    outbox_.push_back({peer, connectId, nullptr, 0, afterQueuedSends, 0});
    queued_ = true;
}

void ServerHost::Wake() {
    if (!queued_.exchange(false) || wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
}

void ServerHost::SendQueued() {
    QueueOutgoing();
    enet_host_flush(host_);
    RecordRelayDelays();
}

bool ServerHost::QueueOutgoing() {
    std::vector<Outgoing>& out = sending_;
    {
        std::lock_guard lock(mutex_);
        out.swap(outbox_);
    }
    for (Outgoing& o : out) {
        // A peer slot is reused by the next connection; the id tells the two apart.
        const bool same =
            o.peer->connectID == o.connectId && o.peer->state == ENET_PEER_STATE_CONNECTED;
        if (!o.packet) {
            if (same)
                o.later ? enet_peer_disconnect_later(o.peer, 0) : enet_peer_disconnect(o.peer, 0);
            continue;
        }
        if (!same || enet_peer_send(o.peer, o.channel, o.packet) != 0) {
            enet_packet_destroy(o.packet);
            continue;
        }
        if (o.readUs != 0) sentReadUs_.push_back(o.readUs);
    }
    const bool any = !out.empty();
    out.clear();  // keeps its capacity for the next pass
    return any;
}

void ServerHost::RecordRelayDelays() {
    if (sentReadUs_.empty()) return;
    const std::uint64_t now = NowUs();
    for (std::uint64_t readUs : sentReadUs_) relayDelay_.Add(now - readUs);
    sentReadUs_.clear();
}

void ServerHost::Receive(std::vector<HostEvent>& out, int maxBatches) {
    ENetEvent e;
    const std::size_t first = out.size();
    // enet_host_service walks every peer and reads a batch of datagrams; the events of that
    // batch are drained with check_events, so one walk serves the whole batch. Under steady
    // load the socket is never empty for long, so the batches of one pass are bounded and what
    // came in is handed on before more is read.
    servicing = this;
    for (int batch = 0; batch < maxBatches && enet_host_service(host_, &e, 0) > 0; ++batch) {
        do {
            switch (e.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    // Motion is a small fixed-rate stream; ENet's throttle would drop it on mere
                    // delay jitter.
                    enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                    out.push_back({HostEvent::Type::Connect, e.peer, e.peer->connectID, nullptr});
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    out.push_back({HostEvent::Type::Disconnect, e.peer, 0, nullptr});
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    out.push_back({HostEvent::Type::Receive, e.peer, 0, e.packet});
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        } while (enet_host_check_events(host_, &e) > 0);
    }
    servicing = nullptr;
    const std::uint64_t now = NowUs();
    for (std::size_t i = first; i < out.size(); ++i) out[i].readUs = now;
}

void ServerHost::StartThread(std::uint64_t tickUs, std::function<void()> arrived) {
    arrived_ = std::move(arrived);
    stop_ = false;
    thread_ = std::thread([this, tickUs] { RunThread(tickUs); });
}

void ServerHost::StopThread() {
    if (!thread_.joinable()) return;
    stop_ = true;
    // Out of its poll now rather than at its next upkeep.
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        const auto n = write(wakeFd_, &one, sizeof one);
    thread_.join();
}

void ServerHost::TakeEvents(std::vector<HostEvent>& out) {
    std::lock_guard lock(mutex_);
    out.insert(out.end(), inbox_.begin(), inbox_.end());
    inbox_.clear();
}

void ServerHost::RunThread(std::uint64_t tickUs) {
    std::vector<HostEvent> batch;
    std::uint64_t last = 0;
    std::uint64_t lastServiceUs = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        // Passes are at least a tick apart, so under load one walk over the peers serves a
        // tick's traffic; in between the thread sleeps until a datagram arrives or the room
        // logic has something to send.
        const std::uint64_t since = NowUs() - last;
        if (since < tickUs) std::this_thread::sleep_for(std::chrono::microseconds(tickUs - since));
        pollfd fds[2] = {{host_->socket, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int upkeepMs = host_->connectedPeers > 0 ? kUpkeepMs : kIdleUpkeepMs;
        poll(fds, wakeFd_ >= 0 ? 2 : 1, upkeepMs);
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
        }
        last = NowUs();
        const bool queued = QueueOutgoing();
        // Every ENet call walks all of the host's connections, and that walk is most of a pass:
        // a service call sends what was just queued before it reads, so a pass with datagrams
        // waiting needs no flush of its own, and one without reads nothing. Resends, pings and
        // timeouts are only checked by a service call, so one runs at least every upkeep period.
        const bool readable = (fds[0].revents & POLLIN) != 0;
        if (readable || last - lastServiceUs >= static_cast<std::uint64_t>(upkeepMs) * 1000) {
            lastServiceUs = last;
            Receive(batch, 4);
        } else if (queued) {
            enet_host_flush(host_);
        }
        RecordRelayDelays();
        if (batch.empty()) continue;
        {
            std::lock_guard lock(mutex_);
            inbox_.insert(inbox_.end(), batch.begin(), batch.end());
        }
        batch.clear();
        arrived_();
    }
}

}  // namespace rh
