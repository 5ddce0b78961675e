#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/NetTestKit.h"
#include "tests/support/RedisProcess.h"

namespace rh::nettest {

// Room servers on free loopback ports sharing one test Redis as their room directory, pumped
// from the test thread together with their clients. Heartbeats are short, so losses and
// expiries show within a second.
class DirectoryCluster {
public:
    static constexpr int kTtlMs = 600;

    explicit DirectoryCluster(int instances, ServerOptions options = {});
    ~DirectoryCluster();

    test::RedisProcess& redis() { return redis_; }
    RoomServer& server(int i) { return *servers_[i]; }
    int size() const { return static_cast<int>(servers_.size()); }
    NetSettings Settings(int i) const;
    // The directory's keys for instance i.
    std::string OpenKey(int i) const;
    std::string InstanceKey(int i) const;

    Client& AddClient(int instance);
    // Connected and in the lobby of instance i.
    Client& InLobby(int instance);

    // Pumps every server and client until `done` holds; false after `seconds`.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0);
    void PumpFor(double seconds);
    bool AllUp() const;

    // Lines instance i logged containing `part`.
    int Logged(int i, const std::string& part) const;
    std::string Log(int i) const;

private:
    test::RedisProcess redis_;
    std::vector<std::unique_ptr<RoomServer>> servers_;
    mutable std::mutex logMutex_;  // the directory's worker logs from its own thread
    std::vector<std::vector<std::string>> logs_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace rh::nettest
