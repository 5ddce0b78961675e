#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/Listener.h"

typedef struct _ENetHost ENetHost;

namespace rh {

// One listening ENet host and its traffic. The room logic never calls ENet on a host directly:
// it queues sends and disconnects here and takes the received events, so the host's I/O can run
// on a thread of its own (each ENet pass walks every connection of its host, and that work is
// what spreads over threads when a server holds thousands of players).
class ServerHost : public Listener {
public:
    // Binds; null (with `error`) when the port cannot be had. A `shared` host's port can be
    // bound by further shared hosts of this process, the kernel spreading clients over them.
    // ENet itself ignores a connect from an address holding `perAddress` of this host's peers.
    static std::unique_ptr<ServerHost> Create(const std::string& address, std::uint16_t port,
                                              std::size_t peers, std::size_t perAddress,
                                              bool shared, std::string& error);
    ~ServerHost() override;

    std::uint16_t port() const override { return port_; }
    int socket() const override;
    bool Owns(const ENetPeer* peer) const override;

    // Queued for the host's next pass; dropped if the connection has gone meanwhile. A relay
    // names when the message it answers was read (`readUs`, 0 for none), for relayDelay().
    void Send(ENetPeer* peer, std::uint32_t connectId, const std::uint8_t* data, std::size_t size,
              std::uint8_t channel, bool reliable, std::uint64_t readUs = 0) override;
    void Disconnect(ENetPeer* peer, std::uint32_t connectId, bool afterQueuedSends) override;

    // Without a thread: the owner runs the passes itself.
    void SendQueued() override;  // sends what is queued and flushes
    // Reads what has arrived, in at most `maxBatches` batches of up to 256 datagrams.
    void Receive(std::vector<HostEvent>& out, int maxBatches = 1 << 30) override;

    // With a thread: passes at most every `tickUs`; `arrived` is called when events came in.
    void StartThread(std::uint64_t tickUs, std::function<void()> arrived) override;
    void StopThread() override;
    void TakeEvents(std::vector<HostEvent>& out) override;
    // Has the thread send what is queued now instead of at its next pass.
    void Wake() override;
    const RelayDelayHistogram& relayDelay() const override { return relayDelay_; }
    // Told, on the reading thread, of each packet refused for its size, with its sender.
    void SetOversizedNote(std::function<void(const std::string&)> note);
    void NoteOversized(ENetHost* host);
    // For CPU accounting by benchmarks; meaningful while the thread runs.
    std::thread::native_handle_type threadHandle() override { return thread_.native_handle(); }

private:
    friend class RoomServerProbe;  // hands the fuzz harness peer slots of this host

    struct Outgoing {
        ENetPeer* peer;
        std::uint32_t connectId;
        ENetPacket* packet;  // null for a disconnect
        std::uint8_t channel;
        bool later;
        std::uint64_t readUs;
    };

    explicit ServerHost(ENetHost* host);
    void RunThread(std::uint64_t tickUs);
    // Hands what is queued to ENet without sending it; true if there was anything.
    bool QueueOutgoing();
    // After the ENet call that sent what QueueOutgoing handed over.
    void RecordRelayDelays();

    ENetHost* host_;
    std::uint16_t port_;
    std::mutex mutex_;
    std::vector<Outgoing> outbox_;
    std::vector<Outgoing> sending_;  // the outbox being handed to ENet, owned by the I/O pass
    std::vector<HostEvent> inbox_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::function<void()> arrived_;
    int wakeFd_ = -1;
    std::atomic<bool> queued_{false};
    std::vector<std::uint64_t> sentReadUs_;  // read times of the relays just handed to ENet
    RelayDelayHistogram relayDelay_;
    std::function<void(const std::string&)> oversizedNote_;
};

}  // namespace rh
