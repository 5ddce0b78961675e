#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/ConfigDocument.h"

namespace rh {

class ServerLog;

// How much the configuration endpoint gives any client. When it is full, the connection that
// has waited longest for a request makes room for a newcomer.
struct ConfigHttpLimits {
    int maxConnections = 64;
    int maxConnectionsPerAddress = 8;
    // A client has this long for each whole request, from connecting or from the last answer.
    int timeoutMs = 5000;
};

// Serves the remote configuration document at GET /config on its own thread. One poll loop
// serves every client and each connection has a deadline, so a slow or idle client only ever
// holds its own connection. The file is watched: a changed file (or RequestReload) is read
// again, and a bad one leaves the last good document served.
class ConfigHttpServer {
public:
    explicit ConfigHttpServer(ServerLog& log, ConfigHttpLimits limits = {});
    ~ConfigHttpServer();
    ConfigHttpServer(const ConfigHttpServer&) = delete;
    ConfigHttpServer& operator=(const ConfigHttpServer&) = delete;

    // Reads and checks the JSON file, binds, and starts serving. False with `error` naming the
    // file or the port.
    bool Start(const std::string& address, std::uint16_t port, const std::string& documentPath,
               std::string& error);
    void Stop();
    std::uint16_t port() const { return port_; }
    // Has the serving thread read the file again soon (the standalone server's SIGHUP).
    void RequestReload();

private:
    struct Connection;

    bool Listen(const std::string& address, std::uint16_t port, std::string& error);
    void Run();
    void Wake();
    int PollTimeoutMs(std::uint64_t now) const;
    void WatchDocument(std::uint64_t now);
    void Reload(const char* why);
    void Accept(std::uint64_t now);
    // Makes room for a newcomer; false when every connection is being answered.
    bool EvictStalest();
    // Reads, answers and writes; false when the connection is done.
    bool Serve(Connection& c, short revents, std::uint64_t now);
    void Answer(Connection& c, std::uint64_t now);
    std::string Respond(const std::string& request, bool& keepAlive) const;

    ServerLog& log_;
    ConfigHttpLimits limits_;
    std::string path_;
    std::string document_;  // the last good one; read and replaced on the serving thread only
    std::optional<ConfigDocument::Stamp> stamp_;
    std::uint64_t nextWatchMs_ = 0;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<Connection> connections_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> reloadRequested_{false};
};

}  // namespace rh
