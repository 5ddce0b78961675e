#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/net/IEmbeddedServer.h"
#include "server/ConfigHttpServer.h"
#include "server/RoomServer.h"

namespace rh {

// A room server on a thread of the game's process, for play without a configured server. With
// a configuration document it also serves it over HTTP on the next port up (any free port when
// the room port is picked by the system), where clients look for it.
class EmbeddedRoomServer : public IEmbeddedServer {
public:
    // With a sink, the server's lines go there (the game's log) rather than to stderr.
    explicit EmbeddedRoomServer(ServerOptions options = {}, ServerLog::Sink sink = {});
    ~EmbeddedRoomServer() override;

    bool Start(const std::string& address, std::uint16_t port, std::string& error) override;
    void Stop() override;
    std::uint16_t port() const override { return port_; }
    std::uint16_t configPort() const override { return http_ ? http_->port() : 0; }

    // The factory the app hands to the network client.
    static EmbeddedServerFactory Factory(ServerOptions options = {}, ServerLog::Sink sink = {});

private:
    void StartConfigServer(const std::string& address, std::uint16_t port);

    ServerOptions options_;
    ServerLog::Sink sink_;
    std::unique_ptr<RoomServer> server_;
    std::unique_ptr<ConfigHttpServer> http_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
};

}  // namespace rh
