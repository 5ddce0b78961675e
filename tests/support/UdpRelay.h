#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

namespace rh::test {

// A bad link on loopback: game clients talk to the relay's port as if it were the server, and
// every datagram, either way, is held back by a delay with jitter or dropped. Each client gets
// its own socket toward the server, so the server sees one address per client. Runs on its own
// thread until destroyed.
class UdpRelay {
public:
    struct Link {
        double delayMs = 80.0;
        double jitterMs = 20.0;  // each datagram's delay is drawn from delay +- jitter
        double loss = 0.02;      // share of datagrams dropped
        std::uint32_t seed = 1;
    };

    UdpRelay(std::uint16_t serverPort, Link link);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    std::uint16_t port() const { return port_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    void Run();

    std::uint16_t serverPort_;
    Link link_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> forwarded_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

}  // namespace rh::test
