#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace rh::test {

// A configuration endpoint on loopback that answers one connection with a good document, one
// byte every `interval` ms (after `headerAtOnce` bytes sent together), so that every single
// read succeeds and only a limit on the whole fetch ends it.
class TricklingEndpoint {
public:
    TricklingEndpoint(int intervalMs, bool headerAtOnce);
    ~TricklingEndpoint();
    std::string Url() const;
    // The whole answer, and what was sent of it before the client went away.
    std::size_t answerBytes() const { return answer_.size(); }
    std::size_t sent() const { return sent_; }
    bool clientLeft() const { return clientLeft_; }

private:
    void Serve();

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    int intervalMs_;
    bool headerAtOnce_;
    std::string answer_;
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> clientLeft_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace rh::test
