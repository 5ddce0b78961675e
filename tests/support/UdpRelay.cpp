/*
 * Relays UDP datagrams between clients and a loopback server, delaying or dropping them on the
 * way. The constructor binds the listening socket and starts the thread that does all the
 * forwarding. Clients' datagrams arrive on that socket and leave through a socket kept per client;
 * the server's replies come back on the latter and leave through the listening one. Both
 * directions share one queue ordered by due time. Only the stop flag and the two counters, all
 * atomic, change while both threads may look at them.
 */
#include "tests/support/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace rh::test {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int BoundSocket(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw std::runtime_error("relay: no socket");
    sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The descriptor is a plain int, so it has to be closed by hand before the throw.
        close(fd);
        throw std::runtime_error("relay: cannot bind");
    }
    return fd;
}

std::uint64_t Key(const sockaddr_in& a) {
    // 32 address bits above 16 port bits give each sender a distinct key; the byte order doesn't
    // matter, as keys are only compared.
    return (std::uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port;
}

struct Datagram {
    Clock::time_point due;
    std::uint64_t order;  // keeps equal due times in arrival order
    int from;             // socket to send it from
    sockaddr_in to;
    std::vector<char> bytes;
    // With std::greater this puts the earliest due datagram on top; of two due together, order 4
    // leaves before order 5.
    bool operator>(const Datagram& o) const { return due != o.due ? due > o.due : order > o.order; }
};

}  // namespace

UdpRelay::UdpRelay(std::uint16_t serverPort, Link link) : serverPort_(serverPort), link_(link) {
    listen_ = BoundSocket(0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // Port 0 was asked for, so the real one is read back here, before the thread starts; port() is
    // valid once the constructor returns.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
    stop_ = true;
    // Run still uses the listening socket until it returns, so the join comes before the close.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
}

void UdpRelay::Run() {
    std::mt19937 random(link_.seed);
    std::uniform_real_distribution<double> jitter(-link_.jitterMs, link_.jitterMs);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::map<std::uint64_t, int> upstream;  // client address -> its socket to the server
    std::map<int, sockaddr_in> clientOf;    // that socket -> the client's address
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> due;
    std::uint64_t order = 0;
    const sockaddr_in server = Loopback(serverPort_);
    std::vector<char> buffer(65536);

    auto hold = [&](int from, const sockaddr_in& to, const char* data, std::size_t size) {
        if (chance(random) < link_.loss) {
            ++dropped_;
            return;
        }
        // With 80 ms delay and 20 ms jitter this gives 60 to 100 ms, so a datagram held 60 ms can
        // overtake one that came 10 ms earlier and is held 100. The clamp matters when jitter
        // exceeds the delay: 10 - 15 becomes 0.
        const double ms = std::max(0.0, link_.delayMs + jitter(random));
        due.push({Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000.0)), order++,
                  from, to, std::vector<char>(data, data + size)});
    };

    while (!stop_) {
        // Rebuilt on each pass to include clients added in the last one.
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (const auto& [fd, client] : clientOf) fds.push_back({fd, POLLIN, 0});
        // Short, because due datagrams and the stop flag are looked at only between polls.
        int waitMs = 2;
        poll(fds.data(), fds.size(), waitMs);
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_in source{};
            socklen_t len = sizeof source;
            const ssize_t n = recvfrom(p.fd, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &len);
            if (n <= 0) continue;
            if (p.fd == listen_) {
                auto it = upstream.find(Key(source));
                if (it == upstream.end()) {
                    // First datagram from this client: its new socket is polled from the next pass
                    // on.
                    const int fd = BoundSocket(0);
                    it = upstream.emplace(Key(source), fd).first;
                    clientOf[fd] = source;
                }
                hold(it->second, server, buffer.data(), static_cast<std::size_t>(n));
            } else {
                hold(listen_, clientOf[p.fd], buffer.data(), static_cast<std::size_t>(n));
            }
        }
        const auto now = Clock::now();
        while (!due.empty() && due.top().due <= now) {
            const Datagram& d = due.top();
            // `d` refers into the queue, so it must not be used after the pop.
            sendto(d.from, d.bytes.data(), d.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
            ++forwarded_;
            due.pop();
        }
    }
    // Datagrams still queued at the stop are discarded; the destructor closes the listening
    // socket.
    for (const auto& [fd, client] : clientOf) close(fd);
}

}  // namespace rh::test
