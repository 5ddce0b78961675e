#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _ENetPeer;  // ENet's peer, as its header names it

namespace rh {

class RoomServer;
class ServerHost;
struct NetMessage;

// A room server driven without a network: fake peers, taken from its own host's peer slots,
// connect, send and disconnect through the server's event handling, and what the server
// answers them is dropped. After each step the rooms can be checked against the rules every
// sequence of messages must keep.
class RoomServerProbe {
public:
    static constexpr int kPeers = 6;

    RoomServerProbe();
    ~RoomServerProbe();
    bool started() const { return started_; }

    void Connect(int peer);
    void Disconnect(int peer);
    void Send(int peer, const NetMessage& m);
    void SendBytes(int peer, const std::uint8_t* data, std::size_t size);
    // Hands what the server queued to the host, which drops it: no fake peer is connected.
    void Flush();
    // Empty when every rule holds, else the first broken one.
    std::string BrokenRule() const;

private:
    ServerHost& FirstHost() const;
    _ENetPeer* PeerSlot(int peer) const;

    std::unique_ptr<RoomServer> server_;
    bool started_ = false;
    bool connected_[kPeers] = {};
    std::uint32_t connectIds_[kPeers] = {};
    std::uint32_t nextConnectId_ = 1;
};

}  // namespace rh
