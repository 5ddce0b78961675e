/*
 * Runs a libwebsockets server on its own thread and trades messages with the room logic through
 * two mutex-guarded lists. Outbound, Send and Disconnect append to the outbox and Wake interrupts
 * the service loop, whose callback moves the entries into per-connection queues that drain one
 * message per writable callback. Inbound, fragments are joined into an ENet packet and put in the
 * inbox, to be collected with Receive or TakeEvents. The connection maps have no lock, because
 * library callbacks alone use them. An ENetPeer made here is just an identity, paired with a
 * connect id because a freed pointer can come back.
 */
#include "server/WebSocketListener.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <libwebsockets.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "platform/net/WireLimits.h"
#include "server/AddressUse.h"

namespace rh {
namespace {

// A handshake that has not finished by then is dropped, so half-open upgrades hold no slot.
constexpr unsigned kHandshakeTimeoutSeconds = 5;
// TCP keepalive finds browsers that vanished without closing.
constexpr int kKeepaliveSeconds = 60;
// With these values a silent peer is given up after about 60 + 3 x 10 = 90 seconds.
constexpr int kKeepaliveProbes = 3;
constexpr int kKeepaliveIntervalSeconds = 10;

// Steady, so a change of the wall clock cannot distort a delay. A nonzero readUs given to Send is
// subtracted from this time and must come from the same clock.
std::uint64_t NowUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// IPv4 in network order; 0 when the socket has another family.
std::uint32_t PeerAddress(int fd) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&from), &length) != 0) return 0;
    if (from.ss_family != AF_INET) return 0;
    return reinterpret_cast<const sockaddr_in*>(&from)->sin_addr.s_addr;
}

// The library calls a plain function, so the listener is recovered from the context's user
// pointer, which Create sets.
int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
    auto* self = static_cast<WebSocketListener*>(lws_context_user(lws_get_context(wsi)));
    if (!self) return lws_callback_http_dummy(wsi, reason, user, in, len);
    return self->OnCallback(wsi, reason, user, in, len);
}

// The per-session size is one pointer, which OnCallback uses as the connection's slot. The
// all-null entry ends the list.
const lws_protocols kProtocols[] = {
    // The page asks for no subprotocol, so its connections get the first one. Messages come in
    // pieces of at most a packet; the listener puts them together.
    {"roadhop", Callback, sizeof(void*), WireLimits::kMaxPacketBytes, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

}  // namespace

// These peers come from plain new and belong to no ENet host, so they are deleted directly.
// ENetPeer is incomplete in the header, hence the deleter's body here.
void WebSocketListener::HandleDelete::operator()(ENetPeer* peer) const {
    delete peer;
}

// Allocated in OnEstablished and deleted in OnClosed. The handle outlives it: OnClosed moves it to
// the retired list, since events still point at it.
struct WebSocketListener::Connection {
    Handle handle{new ENetPeer{}};
    lws* wsi = nullptr;
    std::uint32_t connectId = 0;
    std::uint32_t address = 0;
    std::deque<Outgoing> queue;
    std::size_t queuedBytes = 0;
    std::vector<std::uint8_t> message;  // the pieces of the message coming in
    bool skipping = false;              // the rest of a message already dropped
    bool closing = false;
    bool closeLater = false;
    int drops = 0;
};

std::unique_ptr<WebSocketListener> WebSocketListener::Create(const std::string& address,
                                                             std::uint16_t port,
                                                             std::size_t connections,
                                                             std::size_t perAddress, ServerLog& log,
                                                             std::string& error) {
    std::unique_ptr<WebSocketListener> listener(
        new WebSocketListener(log, connections, perAddress));
    if (listener->arrivedFd_ < 0) {
        error = "cannot make an event descriptor for the WebSocket listener";
        return nullptr;
    }
    // The library's own lines are errors only; ours say what a connection did.
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS | LWS_SERVER_OPTION_DISABLE_IPV6;
    info.user = listener.get();
    info.ka_time = kKeepaliveSeconds;
    info.ka_probes = kKeepaliveProbes;
    info.ka_interval = kKeepaliveIntervalSeconds;
    info.timeout_secs = kHandshakeTimeoutSeconds;
    // The context itself listens on nothing; the vhost below does, so a failed bind can be told
    // from a failed library start.
    info.port = CONTEXT_PORT_NO_LISTEN;
    listener->context_ = lws_create_context(&info);
    if (!listener->context_) {
        error = "cannot start the WebSocket library";
        return nullptr;
    }
    lws_context_creation_info vhost{};
    vhost.port = port;
    vhost.iface = address == "0.0.0.0" ? nullptr : address.c_str();
    vhost.protocols = kProtocols;
    vhost.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    vhost.timeout_secs = kHandshakeTimeoutSeconds;
    lws_vhost* host = lws_create_vhost(listener->context_, &vhost);
    // Asks for the port really bound, so a requested port of 0 ends up in port_ as the one the
    // system chose.
    const int bound = host ? lws_get_vhost_listen_port(host) : -1;
    if (bound <= 0) {
        error = "cannot listen for WebSockets on " + address + ":" + std::to_string(port) +
                " (port in use?)";
        return nullptr;
    }
    listener->port_ = static_cast<std::uint16_t>(bound);
    // Started last: the thread uses context_ as soon as it runs, and on the earlier error returns
    // the destructor finds no thread to join.
    listener->thread_ = std::thread([l = listener.get()] { l->Run(); });
    return listener;
}

WebSocketListener::WebSocketListener(ServerLog& log, std::size_t connections,
                                     std::size_t perAddress)
    : log_(log),
      maxConnections_(connections),
      perAddress_(perAddress),
      arrivedFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WebSocketListener::~WebSocketListener() {
    if (thread_.joinable()) {
        // Set before the cancel, so the woken loop sees it; the other way round, the loop could go
        // back to waiting and the join would hang.
        stop_ = true;
        lws_cancel_service(context_);
        thread_.join();
    }
    // Closes what is still open; the callbacks it makes free the connections.
    if (context_) lws_context_destroy(context_);
    // Packets nobody collected still belong to the listener. This follows the context's
    // destruction because its closing callbacks can add events, and the descriptor is closed last
    // because Deliver may write to it.
    for (HostEvent& e : inbox_) {
        if (e.packet) enet_packet_destroy(e.packet);
    }
    if (arrivedFd_ >= 0) close(arrivedFd_);
}

void WebSocketListener::Run() {
    while (!stop_.load(std::memory_order_relaxed)) {
        if (lws_service(context_, 0) < 0) break;
    }
}

// Compares the pointer without following it. A closed connection's handle still counts as owned
// until TakeEvents erases it.
bool WebSocketListener::Owns(const ENetPeer* peer) const {
    std::lock_guard lock(mutex_);
    return handles_.count(peer) != 0;
}

void WebSocketListener::Send(ENetPeer* peer, std::uint32_t connectId, const std::uint8_t* data,
                             std::size_t size, std::uint8_t, bool reliable, std::uint64_t readUs) {
    // The library writes the frame header into the LWS_PRE bytes before the payload. They also
    // keep a zero-length message from looking like a close, which is marked by an empty vector.
    std::vector<std::uint8_t> bytes(LWS_PRE + size);
    std::memcpy(bytes.data() + LWS_PRE, data, size);
    std::lock_guard lock(mutex_);
    outbox_.push_back({peer, connectId, std::move(bytes), reliable, false, readUs});
    queued_ = true;
}

// The close travels through the same outbox as the sends, so it keeps its place behind messages
// sent earlier.
void WebSocketListener::Disconnect(ENetPeer* peer, std::uint32_t connectId, bool afterQueuedSends) {
    std::lock_guard lock(mutex_);
    outbox_.push_back({peer, connectId, {}, true, afterQueuedSends, 0});
    queued_ = true;
}

void WebSocketListener::Wake() {
    // Clearing the flag as it is read lets many sends share one interruption of the service loop,
    // and a wake with nothing new costs none.
    if (queued_.exchange(false)) lws_cancel_service(context_);
}

void WebSocketListener::Receive(std::vector<HostEvent>& out, int) {
    std::uint64_t count = 0;
    // Resets the descriptor before the events are taken. An event arriving in between leaves it
    // readable, costing at most an empty extra pass, whereas resetting afterwards could lose the
    // signal. The descriptor is non-blocking, so a read with nothing signalled returns at once.
    [[maybe_unused]] const auto n = read(arrivedFd_, &count, sizeof count);
    TakeEvents(out);
}

void WebSocketListener::StartThread(std::uint64_t, std::function<void()> arrived) {
    std::lock_guard lock(mutex_);
    arrived_ = std::move(arrived);
}

void WebSocketListener::StopThread() {
    std::lock_guard lock(mutex_);
    arrived_ = nullptr;
}

// Handles are freed one call late. If this call hands out a Disconnect, its handle moves to
// retiredHandedOut_ and is erased and deleted by the next call, so the caller must finish with a
// batch before asking for another.
void WebSocketListener::TakeEvents(std::vector<HostEvent>& out) {
    std::lock_guard lock(mutex_);
    // The room logic has handled the last batch: the handles it closed can go.
    for (auto& handle : retiredHandedOut_) handles_.erase(handle.get());
    retiredHandedOut_.clear();
    retiredHandedOut_.swap(retired_);
    out.insert(out.end(), inbox_.begin(), inbox_.end());
    inbox_.clear();
}

void WebSocketListener::Deliver(HostEvent event, Handle retired) {
    event.readUs = NowUs();
    std::function<void()> arrived;
    {
        std::lock_guard lock(mutex_);
        // The event and its handle are stored under one lock, so the same TakeEvents call picks up
        // both and the handle cannot be retired ahead of its Disconnect.
        inbox_.push_back(event);
        if (retired) retired_.push_back(std::move(retired));
        arrived = arrived_;
    }
    // Called on a copy with the mutex released, because the callback may call back into
    // TakeEvents, which locks it again.
    if (arrived) {
        arrived();
    } else {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(arrivedFd_, &one, sizeof one);
    }
}

int WebSocketListener::OnCallback(lws* wsi, int reason, void* user, void* in, std::size_t len) {
    // Each connection's slot in the library's per-session memory; none for context events.
    Connection* none = nullptr;
    // A reference into the library's memory, so what OnEstablished stores is there for the
    // connection's later callbacks.
    Connection*& slot = user ? *static_cast<Connection**>(user) : none;
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            return Admit(wsi) ? 0 : 1;
        case LWS_CALLBACK_ESTABLISHED:
            OnEstablished(wsi, slot);
            return 0;
        case LWS_CALLBACK_RECEIVE:
            if (slot) OnReceive(*slot, wsi, static_cast<const std::uint8_t*>(in), len);
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
            return slot ? OnWritable(*slot, wsi) : -1;
        case LWS_CALLBACK_CLOSED:
            OnClosed(slot);
            slot = nullptr;
            return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            TakeOutbox();
            return 0;
        default:
            return lws_callback_http_dummy(wsi, static_cast<lws_callback_reasons>(reason), user, in,
                                           len);
    }
}

// Runs during the upgrade, before a Connection exists, so it just reads the counts; OnEstablished
// raises them. Sockets whose IPv4 address cannot be read share the count of address 0.
bool WebSocketListener::Admit(lws* wsi) {
    const std::uint32_t address = PeerAddress(lws_get_socket_fd(wsi));
    const auto held = perAddressCount_.find(address);
    const std::size_t count = held == perAddressCount_.end() ? 0 : held->second;
    if (connections_.size() >= maxConnections_) {
        log_.Warning("WebSocket upgrade from " + AddressText(address) + " refused: all " +
                     std::to_string(maxConnections_) + " WebSocket connections taken");
        return false;
    }
    if (count >= perAddress_) {
        log_.Warning("WebSocket upgrade from " + AddressText(address) + " refused: " +
                     std::to_string(count) + " WebSocket connections from that address already");
        return false;
    }
    return true;
}

void WebSocketListener::OnEstablished(lws* wsi, Connection*& slot) {
    auto* c = new Connection;
    c->wsi = wsi;
    c->connectId = nextConnectId_++;
    c->address = PeerAddress(lws_get_socket_fd(wsi));
    c->handle->address.host = c->address;
    ++perAddressCount_[c->address];
    connections_[c->handle.get()] = c;
    slot = c;
    {
        std::lock_guard lock(mutex_);
        // Registered before the Connect event goes out, so Owns already answers true when the room
        // logic sees the peer.
        handles_.insert(c->handle.get());
    }
    Deliver({HostEvent::Type::Connect, c->handle.get(), c->connectId, nullptr});
}

void WebSocketListener::DropMessage(Connection& c, const std::string& why) {
    if (++c.drops <= kLoggedDropsPerConnection)
        log_.Warning("WebSocket client " + AddressText(c.address) + ": dropped a message: " + why);
}

void WebSocketListener::OnReceive(Connection& c, lws* wsi, const std::uint8_t* data,
                                  std::size_t size) {
    if (lws_is_first_fragment(wsi)) {
        c.message.clear();
        c.skipping = false;
        if (!lws_frame_is_binary(wsi)) {
            DropMessage(c, "a text message (the protocol is binary)");
            c.skipping = true;
        }
    }
    // Checked before appending, so the buffer never grows past the limit. The skip lasts until the
    // final fragment, so an oversized message counts as one drop however many pieces it has.
    if (!c.skipping && c.message.size() + size > WireLimits::kMaxPacketBytes) {
        DropMessage(c, "larger than " + std::to_string(WireLimits::kMaxPacketBytes) + " bytes");
        c.message.clear();
        c.skipping = true;
    }
    if (!c.skipping) c.message.insert(c.message.end(), data, data + size);
    if (!lws_is_final_fragment(wsi)) return;
    if (!c.skipping) {
        // With no flags ENet copies the bytes, so the buffer can be reused. Whoever takes the
        // event from the inbox takes the packet with it.
        ENetPacket* packet = enet_packet_create(c.message.data(), c.message.size(), 0);
        if (packet) Deliver({HostEvent::Type::Receive, c.handle.get(), 0, packet});
    }
    c.message.clear();
    c.skipping = false;
}

void WebSocketListener::TakeOutbox() {
    std::vector<Outgoing> out;
    {
        std::lock_guard lock(mutex_);
        // Swapping keeps the lock short: senders are not held up while the entries are sorted into
        // queues.
        out.swap(outbox_);
    }
    for (Outgoing& o : out) {
        const auto it = connections_.find(o.peer);
        // Gone meanwhile, or a later connection's handle: nothing to send to.
        if (it == connections_.end() || it->second->connectId != o.connectId) continue;
        Queue(*it->second, std::move(o));
    }
}

void WebSocketListener::Queue(Connection& c, Outgoing&& o) {
    // The first close wins: later sends are discarded, and a second close cannot cut short one
    // that waits for the queue.
    if (c.closing) return;
    if (o.bytes.empty()) {
        c.closing = true;
        c.closeLater = o.later;
        if (!o.later) {
            c.queue.clear();
            c.queuedBytes = 0;
        }
    } else if (!o.reliable && c.queuedBytes > kMaxQueuedStateBytes) {
        return;  // motion is resent soon anyway; a slow reader misses some
    } else if (c.queuedBytes + o.bytes.size() > kMaxQueuedBytes) {
        log_.Warning("WebSocket client " + AddressText(c.address) + " closed: over " +
                     std::to_string(kMaxQueuedBytes) + " bytes waiting to be sent to it");
        c.closing = true;
        c.closeLater = false;
        c.queue.clear();
        c.queuedBytes = 0;
    } else {
        // Sizes include the LWS_PRE room, here and in OnWritable. With 70,000 bytes waiting,
        // motion is dropped but a reliable 1,000 still queues; with 262,000 waiting, that 1,000
        // makes 263,000, over 262,144, and the connection closes.
        c.queuedBytes += o.bytes.size();
        c.queue.push_back(std::move(o));
    }
    lws_callback_on_writable(c.wsi);
}

// The library allows one write per writable callback, so this sends the front message and asks to
// be called again while messages or a pending close remain. Returning -1 makes the library close
// the connection, which leads to OnClosed.
int WebSocketListener::OnWritable(Connection& c, lws* wsi) {
    if (c.closing && (!c.closeLater || c.queue.empty())) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
    }
    if (c.queue.empty()) return 0;
    Outgoing& o = c.queue.front();
    const std::size_t size = o.bytes.size() - LWS_PRE;
    if (lws_write(wsi, o.bytes.data() + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size))
        return -1;
    if (o.readUs != 0) relayDelay_.Add(NowUs() - o.readUs);
    c.queuedBytes -= o.bytes.size();
    c.queue.pop_front();
    if (!c.queue.empty() || c.closing) lws_callback_on_writable(wsi);
    return 0;
}

void WebSocketListener::OnClosed(Connection* c) {
    if (!c) return;
    // With 11 drops, 8 were logged as they happened and this line reports the other 3.
    if (c->drops > kLoggedDropsPerConnection)
        log_.Warning("WebSocket client " + AddressText(c->address) + ": " +
                     std::to_string(c->drops - kLoggedDropsPerConnection) +
                     " more messages dropped");
    // Removed first, so outbox entries still addressed to this peer find no connection and are
    // skipped.
    connections_.erase(c->handle.get());
    auto held = perAddressCount_.find(c->address);
    if (held != perAddressCount_.end() && --held->second == 0) perAddressCount_.erase(held);
    ENetPeer* handle = c->handle.get();
    Deliver({HostEvent::Type::Disconnect, handle, 0, nullptr}, std::move(c->handle));
    delete c;
}

}  // namespace rh
