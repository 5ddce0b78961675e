#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/INetTransport.h"
#include "platform/net/NetMessage.h"

namespace rh::nettest {

// A WebSocket client written for tests from the protocol itself, so a test can send what a
// browser would and also what no browser ever should: text, oversized or fragmented messages,
// unmasked frames, bad opcodes. `from` picks the loopback source address.
class RawWebSocket {
public:
    enum Opcode : std::uint8_t {
        kContinuation = 0,
        kText = 1,
        kBinary = 2,
        kClose = 8,
        kPing = 9,
        kPong = 10,
    };

    // Connects and upgrades; upgraded() tells whether the server agreed.
    RawWebSocket(std::uint16_t port, const char* from = nullptr);
    ~RawWebSocket();
    RawWebSocket(const RawWebSocket&) = delete;
    RawWebSocket& operator=(const RawWebSocket&) = delete;

    bool upgraded() const { return upgraded_; }
    bool closed() const { return closed_; }
    // Whatever bytes a test wants on the socket (a frame by hand, or garbage).
    void SendBytes(const std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> Frame(std::uint8_t opcode,
                                           const std::vector<std::uint8_t>& payload,
                                           bool fin = true, bool masked = true);
    // One binary message in one frame, or in `pieces` frames.
    void SendMessage(const std::vector<std::uint8_t>& bytes, int pieces = 1);
    void Send(const NetMessage& m, int pieces = 1);
    // Reads what has arrived without waiting: whole binary messages go to `messages` (and,
    // decoded, to `received`); a close or the end of the stream sets closed().
    void Service();
    bool Got(MsgType type) const;

    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<NetMessage> received;
    std::vector<std::uint8_t> pongs;  // payload bytes of pongs, back to back

private:
    bool Handshake();
    void ParseFrames();

    int fd_ = -1;
    bool upgraded_ = false;
    bool closed_ = false;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> message_;
};

// The session's transport over RawWebSocket, so a NetSession in a native test plays the part
// of the browser on the server's WebSocket port.
class RawWebSocketTransport : public INetTransport {
public:
    explicit RawWebSocketTransport(const char* from = nullptr) : from_(from) {}
    bool Open(const std::string& address, std::uint16_t port, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return socket_ != nullptr; }
    bool Send(const std::uint8_t* data, std::size_t size, std::uint8_t channel,
              bool reliable) override;
    void Service(int timeoutMs, std::vector<TransportEvent>& out) override;

private:
    const char* from_;
    std::unique_ptr<RawWebSocket> socket_;
    bool announced_ = false;
    std::size_t handedOn_ = 0;
};

}  // namespace rh::nettest
