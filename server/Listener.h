#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "server/RelayDelayHistogram.h"

typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

namespace rh {

// What a listener reports to the room logic. A connection is named by an ENetPeer: a real one
// for ENet, one the listener keeps per connection for other transports (only its address is
// read), so the rooms, budgets and relays treat every player alike.
struct HostEvent {
    enum class Type { Connect, Disconnect, Receive };
    Type type;
    ENetPeer* peer;
    std::uint32_t connectId;
    ENetPacket* packet;        // Receive only; the logic destroys it
    std::uint64_t readUs = 0;  // when the I/O pass read it (steady clock)
};

// One way in for players: the room logic queues sends and disconnects here and takes the
// received events, so a listener's I/O can run on a thread of its own.
class Listener {
public:
    virtual ~Listener() = default;

    virtual std::uint16_t port() const = 0;
    // Readable when there is something to Receive (for a Poll without I/O threads).
    virtual int socket() const = 0;
    virtual bool Owns(const ENetPeer* peer) const = 0;

    // Queued for the next pass; dropped if the connection has gone meanwhile. A relay names
    // when the message it answers was read (`readUs`, 0 for none), for relayDelay().
    virtual void Send(ENetPeer* peer, std::uint32_t connectId, const std::uint8_t* data,
                      std::size_t size, std::uint8_t channel, bool reliable,
                      std::uint64_t readUs = 0) = 0;
    virtual void Disconnect(ENetPeer* peer, std::uint32_t connectId, bool afterQueuedSends) = 0;

    // Without a thread: the owner runs the passes itself.
    virtual void SendQueued() = 0;
    virtual void Receive(std::vector<HostEvent>& out, int maxBatches = 1 << 30) = 0;

    // With a thread: passes at most every `tickUs`; `arrived` is called when events came in.
    virtual void StartThread(std::uint64_t tickUs, std::function<void()> arrived) = 0;
    virtual void StopThread() = 0;
    virtual void TakeEvents(std::vector<HostEvent>& out) = 0;
    // Sends what is queued now instead of at the next pass.
    virtual void Wake() = 0;
    virtual const RelayDelayHistogram& relayDelay() const = 0;
    virtual std::thread::native_handle_type threadHandle() = 0;
};

}  // namespace rh
