#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace rh {

class ServerLog;

// Serves the remote configuration document at GET /config on its own thread.
class ConfigHttpServer {
public:
    explicit ConfigHttpServer(ServerLog& log);
    ~ConfigHttpServer();

    // Reads and checks the JSON file, binds, and starts serving. False with `error` naming the
    // file or the port.
    bool Start(const std::string& address, std::uint16_t port, const std::string& documentPath,
               std::string& error);
    void Stop();
    std::uint16_t port() const { return port_; }

private:
    ServerLog& log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string document_;
    std::uint16_t port_ = 0;
};

}  // namespace rh
