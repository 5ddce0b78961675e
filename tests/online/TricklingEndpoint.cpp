/*
 * Serves one client on a loopback port with a valid HTTP answer sent a byte at a time, optionally
 * with the header in one piece. The constructor opens the port and starts a thread running Serve,
 * which records how much was sent and whether the client left early. The destructor stops that
 * thread.
 */
#include "tests/online/TricklingEndpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace rh::test {
namespace {

constexpr const char* kBody = R"({"Version": 9})";

// True when the peer has closed or reset the connection; what it sent is read and dropped.
bool PeerGone(int fd) {
    char buf[512];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // Unread data such as the request comes before the end of the stream, so it must be
        // drained before a close can be seen.
        if (n > 0) continue;
        if (n == 0) return true;
        // These two codes mean an open connection with nothing to read; other errors count as
        // gone.
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

}  // namespace

TricklingEndpoint::TricklingEndpoint(int intervalMs, bool headerAtOnce)
    : intervalMs_(intervalMs), headerAtOnce_(headerAtOnce) {
    answer_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(std::string(kBody).size()) + "\r\nConnection: close\r\n\r\n" + kBody;
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 8) != 0)
        return;
    // The bind left the port at zero, so the system picked a free one, which is read back here for
    // Url.
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TricklingEndpoint::~TricklingEndpoint() {
    stop_ = true;
    // Join before closing, since the thread still polls the listening socket.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
}

std::string TricklingEndpoint::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/config";
}

void TricklingEndpoint::Serve() {
    pollfd p{listenFd_, POLLIN, 0};
    // Waiting in 50 ms slices lets the destructor end a wait that no client answers.
    while (!stop_ && poll(&p, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    // The four added characters keep the blank line that ends the header in the first send.
    const std::size_t header = answer_.find("\r\n\r\n") + 4;
    std::size_t at = 0;
    if (headerAtOnce_) {
        at = static_cast<std::size_t>(send(fd, answer_.data(), header, MSG_NOSIGNAL));
        sent_ = at;
    }
    // Bounded: the whole answer at one byte an interval.
    while (!stop_ && at < answer_.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would kill the test process.
        if (PeerGone(fd) || send(fd, answer_.data() + at, 1, MSG_NOSIGNAL) != 1) {
            clientLeft_ = true;
            break;
        }
        sent_ = ++at;
    }
    close(fd);
}

}  // namespace rh::test
