#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/net/IEmbeddedServer.h"
#include "server/RoomServer.h"

namespace rh {

// A room server on a thread of the game's process, for play without a configured server.
class EmbeddedRoomServer : public IEmbeddedServer {
public:
    explicit EmbeddedRoomServer(ServerOptions options = {});
    ~EmbeddedRoomServer() override;

    bool Start(const std::string& address, std::uint16_t port, std::string& error) override;
    void Stop() override;
    std::uint16_t port() const override { return port_; }

    // The factory the app hands to the network client.
    static EmbeddedServerFactory Factory(ServerOptions options = {});

private:
    ServerOptions options_;
    std::unique_ptr<RoomServer> server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
};

}  // namespace rh
