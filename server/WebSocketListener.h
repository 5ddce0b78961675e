#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/Listener.h"
#include "server/ServerLog.h"

struct lws;
struct lws_context;

namespace rh {

// The room server's way in for browsers, which send no UDP: a WebSocket port where each binary
// message is one wire message, handed to the same room logic as ENet's datagrams. The
// WebSocket protocol (handshake, masking, fragments, pings, closing) is libwebsockets', run on
// a thread of its own; what reaches the rooms is only whole binary messages within the wire
// format's packet size. Text messages and larger ones are logged and dropped; a broken frame
// closes that connection (as the protocol wants) and nothing else.
class WebSocketListener : public Listener {
public:
    // Reliable sends a connection may have waiting before it counts as gone (a browser that
    // stopped reading), and the queue past which motion is no longer queued.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr std::size_t kMaxQueuedStateBytes = 64 * 1024;
    // Drops logged per connection; the rest are counted and the count logged when it closes.
    static constexpr int kLoggedDropsPerConnection = 8;

    // Binds and starts serving; null (with `error`) when the port cannot be had. At most
    // `connections` WebSocket players, `perAddress` of them from one address.
    static std::unique_ptr<WebSocketListener> Create(const std::string& address, std::uint16_t port,
                                                     std::size_t connections,
                                                     std::size_t perAddress, ServerLog& log,
                                                     std::string& error);
    ~WebSocketListener() override;
    WebSocketListener(const WebSocketListener&) = delete;
    WebSocketListener& operator=(const WebSocketListener&) = delete;

    std::uint16_t port() const override { return port_; }
    int socket() const override { return arrivedFd_; }
    bool Owns(const ENetPeer* peer) const override;
    void Send(ENetPeer* peer, std::uint32_t connectId, const std::uint8_t* data, std::size_t size,
              std::uint8_t channel, bool reliable, std::uint64_t readUs = 0) override;
    void Disconnect(ENetPeer* peer, std::uint32_t connectId, bool afterQueuedSends) override;
    void SendQueued() override { Wake(); }
    void Receive(std::vector<HostEvent>& out, int maxBatches = 1 << 30) override;
    // The WebSocket thread always runs; these only say how arrivals are announced.
    void StartThread(std::uint64_t tickUs, std::function<void()> arrived) override;
    void StopThread() override;
    void TakeEvents(std::vector<HostEvent>& out) override;
    void Wake() override;
    const RelayDelayHistogram& relayDelay() const override { return relayDelay_; }
    std::thread::native_handle_type threadHandle() override { return thread_.native_handle(); }

    // For the libwebsockets callback.
    int OnCallback(lws* wsi, int reason, void* user, void* in, std::size_t len);

private:
    struct Connection;
    struct HandleDelete {
        void operator()(ENetPeer* peer) const;
    };
    using Handle = std::unique_ptr<ENetPeer, HandleDelete>;
    struct Outgoing {
        ENetPeer* peer;
        std::uint32_t connectId;
        std::vector<std::uint8_t> bytes;  // with the library's header room in front; empty: close
        bool reliable;
        bool later;  // a close after what is queued
        std::uint64_t readUs;
    };

    WebSocketListener(ServerLog& log, std::size_t connections, std::size_t perAddress);
    void Run();
    bool Admit(lws* wsi);
    void OnEstablished(lws* wsi, Connection*& slot);
    void OnReceive(Connection& c, lws* wsi, const std::uint8_t* data, std::size_t size);
    void DropMessage(Connection& c, const std::string& why);
    int OnWritable(Connection& c, lws* wsi);
    void OnClosed(Connection* c);
    void TakeOutbox();
    void Queue(Connection& c, Outgoing&& o);
    // Hands an event to the room logic; a closed connection's handle goes with its last one.
    void Deliver(HostEvent event, Handle retired = nullptr);

    ServerLog& log_;
    const std::size_t maxConnections_;
    const std::size_t perAddress_;
    lws_context* context_ = nullptr;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> queued_{false};
    int arrivedFd_ = -1;
    std::uint32_t nextConnectId_ = 1;

    // The WebSocket thread's own.
    std::unordered_map<const ENetPeer*, Connection*> connections_;
    std::unordered_map<std::uint32_t, std::size_t> perAddressCount_;

    mutable std::mutex mutex_;
    std::vector<Outgoing> outbox_;
    std::vector<HostEvent> inbox_;
    std::function<void()> arrived_;
    // Handles of closed connections stay valid until the room logic has handled the batch of
    // events that closed them (it reads a handle's address on its connect).
    std::unordered_set<const ENetPeer*> handles_;
    std::vector<Handle> retired_;
    std::vector<Handle> retiredHandedOut_;

    RelayDelayHistogram relayDelay_;
};

}  // namespace rh
