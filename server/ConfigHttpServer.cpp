/*
 * Answers HTTP/1.x requests for one JSON document from a single thread, which uses poll on its
 * listening socket, a wake-up eventfd and the non-blocking client sockets. Start loads the
 * document and binds before launching that thread; other threads then reach it through two atomic
 * flags, each set before a Wake. A round of Run drains the wake-up, reloads if needed, serves the
 * open connections and accepts new ones last. For a client, bytes gather in `in`, Answer cuts off
 * one request head, Respond builds the reply for `out`, and Serve writes that out before reading
 * more.
 */
#include "server/ConfigHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "server/AddressUse.h"
#include "server/ServerLog.h"

namespace rh {
namespace {

constexpr std::size_t kMaxRequestBytes = 8192;
constexpr int kMaxRequestsPerConnection = 100;
constexpr std::uint64_t kWatchPeriodMs = 1000;

// Deadlines and the watch time are compared on the steady clock, so setting the system clock
// neither expires connections nor stalls the watch.
std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A request line and the headers the endpoint cares about.
struct Request {
    std::string method, target, version;
    std::string connection;  // lower case
    bool hasBody = false;
    bool valid = false;
};

// Every early return leaves `valid` false, which Respond turns into a 400. The request line must
// hold exactly two spaces: in "GET /config HTTP/1.1" they are at 3 and 11, so the target is the 11
// - 3 - 1 = 7 characters between them.
Request ParseRequest(const std::string& head) {
    Request r;
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos) return r;
    r.method = line.substr(0, sp1);
    r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    r.version = line.substr(sp2 + 1);
    if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return r;
    // `lineEnd` is the CR that ends the line just handled. Answer passes the head with its last
    // CRLF kept, so after the final header lineEnd + 2 equals the size and the loop ends.
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string header = head.substr(start, lineEnd - start);
        const auto colon = header.find(':');
        if (colon == std::string::npos) return r;
        const std::string name = Lower(header.substr(0, colon));
        const std::string value = Trim(header.substr(colon + 1));
        if (name == "connection") r.connection = Lower(value);
        if (name == "transfer-encoding" || (name == "content-length" && value != "0"))
            r.hasBody = true;
    }
    r.valid = true;
    return r;
}

// `extra` holds whole header lines, each with its own CRLF, because the blank line follows it
// directly. A HEAD reply keeps the Content-Length of the body it leaves out.
std::string Reply(const char* status, const char* type, const std::string& body, bool head,
                  bool keepAlive, const char* extra = "") {
    std::string text =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
        "\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nAccept-Ranges: none\r\nConnection: " + (keepAlive ? "keep-alive" : "close") +
        // The document is public and asks for no credentials: a browser build served from
        // another origin may read it.
        "\r\nAccess-Control-Allow-Origin: *\r\n" + extra + "\r\n";
    if (!head) text += body;
    return text;
}

}  // namespace

// An empty `out` means the connection is waiting for a request, otherwise it is writing an answer.
// Run's choice of poll event, Serve, Answer and EvictStalest all rely on this.
struct ConfigHttpServer::Connection {
    int fd = -1;
    std::uint32_t address = 0;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    std::uint64_t deadlineMs = 0;
    int answered = 0;
    bool closing = false;  // the last answer is being written
};

ConfigHttpServer::ConfigHttpServer(ServerLog& log, ConfigHttpLimits limits)
    : log_(log), limits_(limits) {}

ConfigHttpServer::~ConfigHttpServer() {
    Stop();
}

bool ConfigHttpServer::Start(const std::string& address, std::uint16_t port,
                             const std::string& documentPath, std::string& error) {
    if (thread_.joinable()) return true;
    stamp_ = ConfigDocument::StampOf(documentPath);
    // Loading comes before binding, so a bad document fails the start with no socket to release.
    auto text = ConfigDocument::Read(documentPath, error);
    if (!text) return false;
    if (!Listen(address, port, error)) return false;
    path_ = documentPath;
    document_ = std::move(*text);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stop_ = false;
    nextWatchMs_ = NowMs() + kWatchPeriodMs;
    thread_ = std::thread([this] { Run(); });
    log_.Info("serving " + documentPath + " at http://" + address + ":" + std::to_string(port_) +
              "/config");
    return true;
}

bool ConfigHttpServer::Listen(const std::string& address, std::uint16_t port, std::string& error) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Set in advance for both failure returns: an address that does not parse gets this text
    // alone, a failed socket call adds the system's reason.
    error = "cannot serve HTTP on " + address + ":" + std::to_string(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return false;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    socklen_t size = sizeof where;
    if (listenFd_ < 0 || setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(listenFd_, 128) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        error += std::string(": ") + std::strerror(errno);
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    error.clear();
    // getsockname has overwritten `where` with the bound address, so for port 0 this is the port
    // the system picked.
    port_ = ntohs(where.sin_port);
    return true;
}

void ConfigHttpServer::Stop() {
    if (!thread_.joinable()) return;
    // The flag must be set before the wake-up; otherwise the thread could wake, see nothing to do
    // and sleep until its next timeout. Sockets are closed after the join, when the thread can no
    // longer use them.
    stop_ = true;
    Wake();
    thread_.join();
    for (Connection& c : connections_) close(c.fd);
    connections_.clear();
    close(listenFd_);
    close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void ConfigHttpServer::RequestReload() {
    reloadRequested_ = true;
    Wake();
}

void ConfigHttpServer::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
}

void ConfigHttpServer::Run() {
    std::vector<pollfd> fds;
    while (!stop_.load()) {
        fds.clear();
        // The two fixed entries put connection i at fds[i + 2]. Nothing may add or remove
        // connections between this and the serving loop below.
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        for (const Connection& c : connections_)
            fds.push_back({c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
        // If a signal interrupts poll, the revents keep their initial 0 and the round just does
        // the timed work.
        poll(fds.data(), fds.size(), PollTimeoutMs(NowMs()));
        const std::uint64_t now = NowMs();
        // One read resets the eventfd however many wake-ups have added up. It comes before the
        // flag is taken, so a request arriving in between leaves the eventfd readable for the next
        // round.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
        }
        if (reloadRequested_.exchange(false)) Reload("asked to");
        WatchDocument(now);
        // Connections first: the ones accepted below have no poll result yet.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Connection& c = connections_[i];
            if (Serve(c, fds[i + 2].revents, now)) {
                // Survivors slide down over finished ones: if the second of three is done, the
                // third moves to index 1 and the resize leaves two. The check avoids moving a
                // connection onto itself.
                if (kept != i) connections_[kept] = std::move(c);
                ++kept;
            } else {
                close(c.fd);
            }
        }
        connections_.resize(kept);
        if (fds[0].revents & POLLIN) Accept(now);
    }
}

// Sleeps until the earliest of the next file check and the connection deadlines. At 5000 with the
// check due at 5800 and a deadline at 5300 it gives 300; a time already past gives 0.
int ConfigHttpServer::PollTimeoutMs(std::uint64_t now) const {
    std::uint64_t next = nextWatchMs_;
    for (const Connection& c : connections_) next = std::min(next, c.deadlineMs);
    return next <= now ? 0 : static_cast<int>(next - now);
}

void ConfigHttpServer::WatchDocument(std::uint64_t now) {
    if (now < nextWatchMs_) return;
    nextWatchMs_ = now + kWatchPeriodMs;
    const auto stamp = ConfigDocument::StampOf(path_);
    // A file that cannot be looked at, perhaps while being replaced, is left for the next check.
    // Since Reload stores the stamp even when the read fails, an unchanged bad file is not read
    // and logged again every second.
    if (stamp && stamp != stamp_) Reload("changed on disk");
}

void ConfigHttpServer::Reload(const char* why) {
    // The stamp is taken first: a write during the read is then seen as a further change.
    stamp_ = ConfigDocument::StampOf(path_);
    std::string error;
    auto text = ConfigDocument::Read(path_, error);
    if (!text) {
        log_.Warning(error + "; still serving the last good document");
        return;
    }
    // A touched file or a requested reload with the same text changes nothing and logs nothing.
    if (*text == document_) return;
    document_ = std::move(*text);
    log_.Info(path_ + " " + why + ": serving the new document");
}

void ConfigHttpServer::Accept(std::uint64_t now) {
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::uint32_t address = from.sin_addr.s_addr;
        const auto fromThere =
            std::count_if(connections_.begin(), connections_.end(),
                          [&](const Connection& c) { return c.address == address; });
        // The address's own limit is tested first, so an address already at its limit is refused
        // without costing another client its connection.
        if (fromThere >= limits_.maxConnectionsPerAddress ||
            (static_cast<int>(connections_.size()) >= limits_.maxConnections && !EvictStalest())) {
            log_.Warning("config endpoint: connection from " + AddressText(address) +
                         " refused: " + std::to_string(fromThere) + " open from that address, " +
                         std::to_string(connections_.size()) + " in all");
            close(fd);
            continue;
        }
        Connection c;
        c.fd = fd;
        c.address = address;
        c.deadlineMs = now + static_cast<std::uint64_t>(limits_.timeoutMs);
        connections_.push_back(std::move(c));
    }
}

bool ConfigHttpServer::EvictStalest() {
    // A client that has sent its request is being answered; among the others the one that has
    // waited longest for a request goes, so a full endpoint still takes a newcomer.
    auto stalest = connections_.end();
    // Every deadline is set `timeoutMs` ahead, so the smallest belongs to the longest wait. The
    // erase shifts the vector, which is fine from Accept because the serving loop has finished by
    // then.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->out.empty() &&
            (stalest == connections_.end() || it->deadlineMs < stalest->deadlineMs))
            stalest = it;
    }
    if (stalest == connections_.end()) return false;
    log_.Info("config endpoint full: closed the connection from " + AddressText(stalest->address) +
              " that waited longest");
    close(stalest->fd);
    connections_.erase(stalest);
    return true;
}

// Leaves closing the socket to Run, which does so on false. One call does at most one recv and one
// send, so a busy client cannot hold up the others; poll reports what is left next round.
bool ConfigHttpServer::Serve(Connection& c, short revents, std::uint64_t now) {
    if (revents & (POLLERR | POLLNVAL)) return false;
    if (c.out.empty() && (revents & (POLLIN | POLLHUP))) {
        char chunk[4096];
        const ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (n > 0) c.in.append(chunk, static_cast<std::size_t>(n));
        Answer(c, now);
    }
    if (!c.out.empty()) {
        // The socket may take only part of the answer, and `sent` remembers where to go on.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (n > 0) c.sent += static_cast<std::size_t>(n);
        if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
            if (c.closing) return false;
            // Bytes already in `in` raise no further POLLIN, so without this call a request
            // received along with the previous one would wait until the deadline.
            Answer(c, now);  // a pipelined request may be waiting
        }
    }
    return now < c.deadlineMs;
}

void ConfigHttpServer::Answer(Connection& c, std::uint64_t now) {
    if (!c.out.empty() || c.closing) return;
    const auto end = c.in.find("\r\n\r\n");
    // Without a blank line yet, the whole buffer is measured, which bounds what an endless header
    // can make it hold.
    if ((end == std::string::npos ? c.in.size() : end) > kMaxRequestBytes) {
        c.out = Reply("431 Request Header Fields Too Large", "text/plain", "request too large\n",
                      false, false);
        c.closing = true;
        return;
    }
    if (end == std::string::npos) return;
    // The hundredth answer on a connection is its last, and its reply says "Connection: close".
    bool keepAlive = ++c.answered < kMaxRequestsPerConnection;
    c.out = Respond(c.in.substr(0, end + 2), keepAlive);
    c.in.erase(0, end + 4);
    c.closing = !keepAlive;
    // The time for writing this answer and sending the next request starts now.
    c.deadlineMs = now + static_cast<std::uint64_t>(limits_.timeoutMs);
}

std::string ConfigHttpServer::Respond(const std::string& request, bool& keepAlive) const {
    const Request r = ParseRequest(request);
    if (!r.valid || r.hasBody) {
        // A body is never read, so its bytes would be parsed as the next request if the connection
        // stayed open.
        keepAlive = false;
        log_.Info("config endpoint: bad request refused");
        return Reply("400 Bad Request", "text/plain", "bad request\n", false, false);
    }
    keepAlive = keepAlive && r.version == "HTTP/1.1" && r.connection != "close";
    const bool head = r.method == "HEAD";
    if (r.method != "GET" && !head)
        return Reply("405 Method Not Allowed", "text/plain", "only GET\n", false, keepAlive,
                     "Allow: GET, HEAD\r\n");
    // The query is ignored: "/config?v=2" is served like "/config". With no '?', find gives npos
    // and the whole target is taken.
    const std::string path = r.target.substr(0, r.target.find('?'));
    if (path != "/config")
        return Reply("404 Not Found", "text/plain", "not found\n", head, keepAlive);
    // Ranges are not offered: the document is small, and a many-range answer would be larger
    // than the document many times over.
    return Reply("200 OK", "application/json", document_, head, keepAlive);
}

}  // namespace rh
