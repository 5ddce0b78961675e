/*
 * Runs a room server on its own thread and, given a document path, a configuration server beside
 * it. Start brings up the RoomServer, then the HTTP side, and launches the polling thread last.
 * Stop ends the HTTP side first, then the polling thread, and destroys the room server at the end.
 */
#include "server/EmbeddedRoomServer.h"

namespace rh {

EmbeddedRoomServer::EmbeddedRoomServer(ServerOptions options, ServerLog::Sink sink)
    : options_(std::move(options)), sink_(std::move(sink)) {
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
    if (sink_) server->log().SetSink(sink_);
    // On failure the local server is dropped and server_ stays empty, so Start can be tried again.
    if (!server->Start(error)) return false;
    port_ = server->port();
    server_ = std::move(server);
    StartConfigServer(address, port);
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) server_->Poll(5);
        server_->Stop();
    });
    return true;
}

void EmbeddedRoomServer::StartConfigServer(const std::string& address, std::uint16_t port) {
    if (options_.configPath.empty()) return;
    auto http = std::make_unique<ConfigHttpServer>(server_->log());
    // Room port 7000 gives 7001; port 0 stays 0, so the system picks both.
    const std::uint16_t httpPort = port == 0 ? 0 : static_cast<std::uint16_t>(port + 1);
    std::string error;
    // Without its document the rooms still work; the games answer from their cache.
    if (http->Start(address, httpPort, options_.configPath, error))
        http_ = std::move(http);
    else
        server_->log().Warning("no remote configuration served: " + error);
}

void EmbeddedRoomServer::Stop() {
    // The HTTP server logs through server_'s log, so it has to go before server_ does. The join
    // comes before the reset because the thread still uses server_.
    if (http_) http_->Stop();
    http_.reset();
    if (!server_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

EmbeddedServerFactory EmbeddedRoomServer::Factory(ServerOptions options, ServerLog::Sink sink) {
    return [options, sink] { return std::make_unique<EmbeddedRoomServer>(options, sink); };
}

}  // namespace rh
