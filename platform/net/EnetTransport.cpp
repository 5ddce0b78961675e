/*
 * Carries messages over one ENet connection on targets other than Emscripten. Open creates the
 * host on first use and starts connecting, and Service turns ENet's events into TransportEvents.
 * The methods share peer_: Open sets it, Close or a disconnect event clears it, and events from
 * another peer are not reported. The host stays through Close, so Open can connect again with it.
 */
#ifndef __EMSCRIPTEN__

#include "platform/net/EnetTransport.h"

#include <enet/enet.h>

#include "platform/net/EnetLibrary.h"
#include "platform/net/NetMessage.h"

namespace rh {
namespace {

// Bounds one Service call, so a steady stream of events cannot hold the caller in the loop; what
// is left waits for the next call.
constexpr int kMaxEventsPerService = 4096;

}  // namespace

// The peer lives in memory owned by the host, so it is disconnected before the host is destroyed.
EnetTransport::~EnetTransport() {
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    if (host_) enet_host_destroy(host_);
}

bool EnetTransport::Open(const std::string& address, std::uint16_t port, std::string& error) {
    if (!EnetLibrary::Ensure()) {
        error = "ENet did not initialise";
        return false;
    }
    // The null address makes a client host that takes no incoming connections. It has one peer
    // slot, and the zeros set no bandwidth limit.
    if (!host_) host_ = enet_host_create(nullptr, 1, NetMessage::kChannelCount, 0, 0);
    if (!host_) {
        error = "cannot open a socket";
        return false;
    }
    EnetLibrary::LimitTransport(host_);
    ENetAddress to{};
    if (enet_address_set_host(&to, address.c_str()) != 0) {
        error = "cannot resolve server address '" + address + "'";
        return false;
    }
    to.port = port;
    peer_ = enet_host_connect(host_, &to, NetMessage::kChannelCount, 0);
    if (!peer_) {
        error = "no free connection slot";
        return false;
    }
    // With reliable data unacknowledged, ENet gives the peer up after 3 seconds at the earliest
    // and about 8 at the latest.
    enet_peer_timeout(peer_, 32, 3000, 8000);
    return true;
}

void EnetTransport::Close() {
    if (!peer_) return;
    enet_peer_disconnect_now(peer_, 0);
    peer_ = nullptr;
}

bool EnetTransport::Send(const std::uint8_t* data, std::size_t size, std::uint8_t channel,
                         bool reliable) {
    if (!peer_) return false;
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet only when the send succeeds; on failure it is still ours to free.
    if (enet_peer_send(peer_, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetTransport::Service(int timeoutMs, std::vector<TransportEvent>& out) {
    if (!host_) return;
    ENetEvent event;
    int wait = timeoutMs;
    for (int i = 0; i < kMaxEventsPerService && enet_host_service(host_, &event, wait) > 0; ++i) {
        // Only the first pass may block; the later ones just drain what is already there.
        wait = 0;
        if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer_) {
            // Motion is a small fixed-rate stream; ENet's throttle would drop it on mere delay
            // jitter. (Only once connected: a command before that breaks the handshake.)
            enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            out.push_back({TransportEvent::Type::Connected, {}});
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) {
            peer_ = nullptr;
            out.push_back({TransportEvent::Type::Disconnected, {}});
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (event.peer == peer_) {
                out.push_back(
                    {TransportEvent::Type::Received,
                     {event.packet->data, event.packet->data + event.packet->dataLength}});
            }
            // A received packet belongs to the receiver. Its bytes were copied into the event
            // above, and it is freed even when it came from another peer.
            enet_packet_destroy(event.packet);
        }
    }
}

}  // namespace rh

#endif
