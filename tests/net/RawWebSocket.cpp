/*
 * A small WebSocket client on a plain socket, so tests can choose how a message is cut into frames
 * and what each frame looks like. The constructor connects and does the HTTP upgrade while
 * blocking; after that the socket no longer blocks, and Service collects bytes that ParseFrames
 * turns into messages. Both share one input buffer, so frames that arrive together with the HTTP
 * answer are not lost. RawWebSocketTransport wraps this client for code that expects a transport,
 * turning its state into connect, receive and disconnect events.
 */
#include "tests/net/RawWebSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace rh::nettest {
namespace {

// For the whole answer, not for each read.
constexpr int kHandshakeMs = 2000;

// Any 16 bytes, base64; the server's answer is not checked beyond its status line.
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

// False on a timeout and also when poll itself fails.
bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

RawWebSocket::RawWebSocket(std::uint16_t port, const char* from) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int on = 1;
    // Small frames go out at once instead of waiting to be joined with later ones.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        // The source port is left at 0, so only the address is fixed and the system picks the
        // port.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        closed_ = true;
        return;
    }
    upgraded_ = Handshake();
    // Only now, because connecting and the handshake rely on blocking calls, while Service reads
    // until there is nothing left and must not wait there.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ParseFrames();  // frames that came with the answer
}

RawWebSocket::~RawWebSocket() {
    if (fd_ >= 0) close(fd_);
}

bool RawWebSocket::Handshake() {
    const std::string request = std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                "Upgrade: websocket\r\nConnection: Upgrade\r\n" +
                                "Sec-WebSocket-Key: " + kKey + "\r\n" +
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    SendBytes({request.begin(), request.end()});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeMs);
    const std::string end = "\r\n\r\n";
    while (std::chrono::steady_clock::now() < until) {
        // Waits in short slices so that the overall limit is looked at between them.
        if (!WaitReadable(fd_, 50)) continue;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        input_.insert(input_.end(), buffer, buffer + n);
        // Searches all the input so far, since the blank line may be split over two reads.
        const auto at = std::search(input_.begin(), input_.end(), end.begin(), end.end());
        if (at == input_.end()) continue;
        const std::string head(input_.begin(), at);
        // Removes the head with its four closing bytes; whatever follows is already WebSocket data
        // and stays for ParseFrames.
        input_.erase(input_.begin(), at + static_cast<std::ptrdiff_t>(end.size()));
        return head.rfind("HTTP/1.1 101", 0) == 0;
    }
    return false;
}

void RawWebSocket::SendBytes(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    // One send may take only part of the bytes, so this goes on from where the last one stopped. A
    // full socket buffer is waited for; other errors mark the connection closed.
    while (sent < bytes.size()) {
        // Without the flag, writing to a connection the server has closed would raise SIGPIPE and
        // end the test program.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            closed_ = true;
            return;
        }
    }
}

// Builds one frame: first byte, length, key if masked, payload. A masked, final binary frame of
// 300 bytes starts 0x82, 0xFE, 0x01, 0x2C (126 marks a two-byte length, and 0x012C is 300), then
// come 4 key bytes and the payload, 308 bytes in all.
std::vector<std::uint8_t> RawWebSocket::Frame(std::uint8_t opcode,
                                              const std::vector<std::uint8_t>& payload, bool fin,
                                              bool masked) {
    std::vector<std::uint8_t> f;
    f.push_back(static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode));
    const std::uint8_t mask = masked ? 0x80 : 0;
    const std::uint64_t size = payload.size();
    // The length takes the shortest form that fits: up to 125 in the second byte itself, up to
    // 65535 in two more bytes, above that in eight, high byte first.
    if (size < 126) {
        f.push_back(static_cast<std::uint8_t>(mask | size));
    } else if (size <= 0xFFFF) {
        f.push_back(mask | 126);
        f.push_back(static_cast<std::uint8_t>(size >> 8));
        f.push_back(static_cast<std::uint8_t>(size));
    } else {
        f.push_back(mask | 127);
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    }
    // The key travels in the frame, so any value works; a fixed one makes the bytes the same on
    // each run.
    const std::uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (masked) f.insert(f.end(), key, key + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f.push_back(masked ? static_cast<std::uint8_t>(payload[i] ^ key[i % 4]) : payload[i]);
    return f;
}

// Cuts a message into frames of equal size, rounded up: 10 bytes in 4 pieces give a step of (10 +
// 3) / 4 = 3 and parts of 3, 3, 3 and 1. With fewer bytes than pieces the later parts are empty,
// yet still sent, so the number of frames is always the one asked for.
void RawWebSocket::SendMessage(const std::vector<std::uint8_t>& bytes, int pieces) {
    pieces = std::max(1, pieces);
    const std::size_t step =
        (bytes.size() + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < pieces; ++i) {
        const std::size_t from = std::min(bytes.size(), static_cast<std::size_t>(i) * step);
        const std::size_t to = std::min(bytes.size(), from + step);
        const std::vector<std::uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(to));
        // Only the first frame names the type and only the last is marked final; a single piece is
        // both.
        const auto frame = Frame(i == 0 ? kBinary : kContinuation, part, i == pieces - 1);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    SendBytes(out);
}

void RawWebSocket::Send(const NetMessage& m, int pieces) {
    SendMessage(m.Encode(), pieces);
}

void RawWebSocket::Service() {
    if (fd_ < 0 || closed_) return;
    for (;;) {
        std::uint8_t buffer[8192];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            input_.insert(input_.end(), buffer, buffer + n);
            continue;
        }
        // A read of 0 means that the server closed the connection. What came before is still
        // parsed below.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
        break;
    }
    ParseFrames();
}

// Takes complete frames off the front of the input and leaves an unfinished one untouched until
// more bytes arrive, so it can be called at any time.
void RawWebSocket::ParseFrames() {
    // Server frames are never masked.
    while (input_.size() >= 2) {
        const std::uint8_t opcode = input_[0] & 0x0F;
        const bool fin = (input_[0] & 0x80) != 0;
        std::uint64_t size = input_[1] & 0x7F;
        std::size_t at = 2;
        if (size == 126) {
            if (input_.size() < 4) return;
            size = (std::uint64_t{input_[2]} << 8) | input_[3];
            at = 4;
        } else if (size == 127) {
            if (input_.size() < 10) return;
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | input_[2 + static_cast<std::size_t>(i)];
            at = 10;
        }
        // Nothing has been removed yet, so the next call reads this header again from its start.
        if (input_.size() < at + size) return;
        const auto begin = input_.begin() + static_cast<std::ptrdiff_t>(at);
        // Copied before the erase, which makes `begin` invalid.
        const std::vector<std::uint8_t> payload(begin, begin + static_cast<std::ptrdiff_t>(size));
        input_.erase(input_.begin(), begin + static_cast<std::ptrdiff_t>(size));
        // Ends the parsing; anything after a close frame is ignored.
        if (opcode == kClose) {
            closed_ = true;
            return;
        }
        if (opcode == kPong) pongs.insert(pongs.end(), payload.begin(), payload.end());
        // A pong has to carry the payload of the ping it answers.
        if (opcode == kPing) SendBytes(Frame(kPong, payload));
        // Control frames may come between the pieces of a message, so they are skipped without
        // touching what has been gathered.
        if (opcode != kBinary && opcode != kContinuation) continue;
        message_.insert(message_.end(), payload.begin(), payload.end());
        if (!fin) continue;
        // The raw bytes are kept even when they do not decode, since the transport hands these on.
        messages.push_back(message_);
        if (auto m = NetMessage::Decode(message_.data(), message_.size())) received.push_back(*m);
        message_.clear();
    }
}

bool RawWebSocket::Got(MsgType type) const {
    return std::any_of(received.begin(), received.end(),
                       [&](const NetMessage& m) { return m.type == type; });
}

// Blocks until the upgrade is done or has failed. The host argument is ignored: the connection
// always goes to 127.0.0.1. The two counters start anew because a new socket has an empty message
// list.
bool RawWebSocketTransport::Open(const std::string&, std::uint16_t port, std::string& error) {
    socket_ = std::make_unique<RawWebSocket>(port, from_);
    announced_ = false;
    handedOn_ = 0;
    if (socket_->upgraded()) return true;
    socket_.reset();
    error = "WebSocket upgrade refused";
    return false;
}

void RawWebSocketTransport::Close() {
    socket_.reset();
}

// The last two arguments have no effect, as everything goes through one ordered TCP stream. True
// means the message was passed to the socket, not that it arrived.
bool RawWebSocketTransport::Send(const std::uint8_t* data, std::size_t size, std::uint8_t, bool) {
    if (!socket_ || socket_->closed()) return false;
    socket_->SendMessage({data, data + size});
    return true;
}

void RawWebSocketTransport::Service(int, std::vector<TransportEvent>& out) {
    if (!socket_) return;
    // Open has already finished the connection, but the event is reported here, once and ahead of
    // any message.
    if (!announced_) {
        announced_ = true;
        out.push_back({TransportEvent::Type::Connected, {}});
    }
    socket_->Service();
    // The index remembers what was handed on, so the socket's list can keep growing without a
    // message being reported twice.
    for (; handedOn_ < socket_->messages.size(); ++handedOn_)
        out.push_back({TransportEvent::Type::Received, socket_->messages[handedOn_]});
    // Comes last so that messages received before the close are still delivered. Dropping the
    // socket makes later calls return at the top, so the disconnect is reported once.
    if (socket_->closed()) {
        socket_.reset();
        out.push_back({TransportEvent::Type::Disconnected, {}});
    }
}

}  // namespace rh::nettest
