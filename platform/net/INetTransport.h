#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rh {

// What a transport reports from one Service call, in the order it happened.
struct TransportEvent {
    enum class Type { Connected, Disconnected, Received };
    Type type;
    std::vector<std::uint8_t> data;  // Received: one whole message
};

// How the client's messages reach the server: ENet datagrams on desktop, a WebSocket in the
// browser (which sends no UDP). The session above speaks the same messages over either and
// never learns which; one connection at a time.
class INetTransport {
public:
    virtual ~INetTransport() = default;

    // Starts connecting; Connected or Disconnected follows from Service. False (with `error`)
    // when it cannot even start (bad address, no socket).
    virtual bool Open(const std::string& address, std::uint16_t port, std::string& error) = 0;
    // Drops the connection at once, with no event for it.
    virtual void Close() = 0;
    // Connecting or connected.
    virtual bool IsOpen() const = 0;
    // One whole message. The state channel's unreliable sends may be dropped on the way; a
    // stream transport delivers them in order with the rest.
    virtual bool Send(const std::uint8_t* data, std::size_t size, std::uint8_t channel,
                      bool reliable) = 0;
    // Waits up to `timeoutMs` (where the transport can wait) and appends what happened.
    virtual void Service(int timeoutMs, std::vector<TransportEvent>& out) = 0;
};

}  // namespace rh
