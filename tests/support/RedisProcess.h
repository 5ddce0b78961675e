#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

struct redisContext;

namespace rh::test {

// A redis-server of a test's (or bench's) own on a free loopback port, with its own folder and
// nothing saved to disk. Stop and Start again keep the port, as a restarted Redis would.
class RedisProcess {
public:
    RedisProcess();
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    void Start();
    void Stop();
    std::uint16_t port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

    // A command's reply as text: strings and numbers as they are, nil as "(nil)", an array as
    // its elements joined by newlines, an error as "ERR ...".
    std::string Command(const std::vector<std::string>& args);
    std::vector<std::string> Keys(const std::string& pattern);
    long long Count(const std::string& sortedSet);

private:
    bool Connect();

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    redisContext* context_ = nullptr;
};

}  // namespace rh::test
