#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace rh::test {

// A configuration endpoint for tests on a free loopback port: answers GET /config with
// whatever status and body the test set last.
class ConfigStub {
public:
    ConfigStub();
    ~ConfigStub();
    void Answer(int status, const std::string& body);
    std::string Url() const;
    int requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = "{}";
    int requests_ = 0;
    int port_ = 0;
};

// A TCP port that takes connections and never answers: a fetch there can only time out.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    std::string Url() const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace rh::test
