/*
 * Feeds a RoomServer hand-made connect, receive and disconnect events in place of real clients. A
 * fake peer is an index into the first host's ENet peer array, and connected_ and connectIds_
 * carry its state from one call to the next. Peers may connect only once started() is true,
 * because their slots belong to the host that Start creates. BrokenRule then reads the server's
 * room and player tables directly.
 */
#include "server/fuzz/RoomServerProbe.h"

#include <enet/enet.h>

#include <map>

#include "platform/net/NetMessage.h"
#include "server/Room.h"
#include "server/RoomServer.h"
#include "server/ServerHost.h"
#include "server/ServerPlayer.h"

namespace rh {

namespace {

ServerOptions ProbeOptions() {
    ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so probes running side by side do not collide.
    o.port = 0;
    o.maxRooms = 8;
    o.maxPlayersPerRoom = 3;
    o.threadedIo = false;
    return o;
}

}  // namespace

// The first listener is always an ENet host: the WebSocket listener, when on, comes last.
ServerHost& RoomServerProbe::FirstHost() const {
    return static_cast<ServerHost&>(*server_->hosts_.front());
}

ENetPeer* RoomServerProbe::PeerSlot(int peer) const { return &FirstHost().host_->peers[peer]; }

RoomServerProbe::RoomServerProbe() : server_(std::make_unique<RoomServer>(ProbeOptions())) {
    server_->log().SetLevel(ServerLogLevel::Error);
    std::string error;
    // The order matters: FirstHost() takes the front of hosts_, so the list must be known to be
    // non-empty first. The peer count check keeps PeerSlot within the array for indexes 0 to
    // kPeers - 1.
    started_ = server_->Start(error) && !server_->hosts_.empty() &&
               FirstHost().host_->peerCount >= std::size_t(kPeers);
}

RoomServerProbe::~RoomServerProbe() {
    // Peers leave before Stop, while the host that owns their slots is still up; unconnected ones
    // are skipped.
    for (int peer = 0; peer < kPeers; ++peer) Disconnect(peer);
    server_->Stop();
}

// Two peers to an address, so the per-address budgets are met too.
void RoomServerProbe::Connect(int peer) {
    if (connected_[peer]) return;
    ENetPeer* slot = PeerSlot(peer);
    slot->address.host = ENET_HOST_TO_NET_32(0x7F000001u + std::uint32_t(peer / 2));
    slot->address.port = static_cast<enet_uint16>(40000 + peer);
    // A slot that reconnects gets a new id, which tells its new connection from the old one.
    connectIds_[peer] = nextConnectId_++;
    slot->connectID = connectIds_[peer];
    connected_[peer] = true;
    HostEvent e{HostEvent::Type::Connect, slot, connectIds_[peer], nullptr};
    server_->HandleEvent(e);
}

void RoomServerProbe::Disconnect(int peer) {
    if (!connected_[peer]) return;
    connected_[peer] = false;
    HostEvent e{HostEvent::Type::Disconnect, PeerSlot(peer),
                connectIds_[peer], nullptr};
    server_->HandleEvent(e);
}

void RoomServerProbe::SendBytes(int peer, const std::uint8_t* data, std::size_t size) {
    if (!connected_[peer]) return;
    // Without the no-allocate flag ENet copies the bytes, so the caller's buffer need not outlive
    // the call.
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    HostEvent e{HostEvent::Type::Receive, PeerSlot(peer),
                connectIds_[peer], packet};
    server_->HandleEvent(e);  // it destroys the packet
}

void RoomServerProbe::Send(int peer, const NetMessage& m) {
    const std::vector<std::uint8_t> bytes = m.Encode();
    if (!bytes.empty()) SendBytes(peer, bytes.data(), bytes.size());
}

void RoomServerProbe::Flush() {
    for (auto& host : server_->hosts_) host->SendQueued();
}

std::string RoomServerProbe::BrokenRule() const {
    std::map<const ServerPlayer*, int> roomsOf;
    for (const auto& [name, room] : server_->rooms_) {
        if (room->playerCount() > room->maxPlayers())
            return "room " + name + " holds " + std::to_string(room->playerCount()) +
                   " players, over its size of " + std::to_string(room->maxPlayers());
        if (room->playerCount() == 0) return "room " + name + " is empty but kept";
        bool masterIn = false;
        for (const ServerPlayer* p : room->players()) {
            // Counted before the checks below, for use once all rooms are walked.
            ++roomsOf[p];
            if (p->room != room.get())
                return "a player of room " + name + " thinks it is elsewhere";
            masterIn = masterIn || p->actor == room->master();
        }
        if (!masterIn) return "the master of room " + name + " is not in it";
    }
    for (const auto& [player, rooms] : roomsOf)
        if (rooms > 1) return "a player is in " + std::to_string(rooms) + " rooms";
    // The opposite direction to the loop above: this finds a player whose room pointer is set
    // though no room lists it.
    for (const auto& [peer, player] : server_->players_)
        if (player->room && !roomsOf.count(player.get()))
            return "a player thinks it is in a room that does not list it";
    return "";
}

}  // namespace rh
