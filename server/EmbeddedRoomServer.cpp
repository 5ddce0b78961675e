#include "server/EmbeddedRoomServer.h"

namespace rh {

EmbeddedRoomServer::EmbeddedRoomServer(ServerOptions options) : options_(std::move(options)) {
    // Quiet by default: the game has its own log, and the server only speaks up on trouble.
    options_.logLevel = ServerLogLevel::Warning;
}

EmbeddedRoomServer::~EmbeddedRoomServer() {
    Stop();
}

bool EmbeddedRoomServer::Start(const std::string& address, std::uint16_t port, std::string& error) {
    if (server_) return true;
    ServerOptions options = options_;
    options.address = address;
    options.port = port;
    auto server = std::make_unique<RoomServer>(options);
    if (!server->Start(error)) return false;
    port_ = server->port();
    server_ = std::move(server);
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) server_->Poll(5);
        server_->Stop();
    });
    return true;
}

void EmbeddedRoomServer::Stop() {
    if (!server_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

EmbeddedServerFactory EmbeddedRoomServer::Factory(ServerOptions options) {
    return [options] { return std::make_unique<EmbeddedRoomServer>(options); };
}

}  // namespace rh
