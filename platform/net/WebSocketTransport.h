#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/websocket.h>

#include "platform/net/INetTransport.h"

namespace rh {

// The browser's transport: one WebSocket to the room server's WebSocket port, a binary message
// per wire message. The browser calls back between frames on the one thread; Service hands on
// what came in, so the session sees the same order of events as with ENet.
class WebSocketTransport : public INetTransport {
public:
    WebSocketTransport() = default;
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    bool Open(const std::string& address, std::uint16_t port, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return socket_ > 0; }
    bool Send(const std::uint8_t* data, std::size_t size, std::uint8_t channel,
              bool reliable) override;
    void Service(int timeoutMs, std::vector<TransportEvent>& out) override;

    // The address a page gives as "host" or "[v6]" reached as ws://host:port/.
    static std::string Url(const std::string& address, std::uint16_t port);

private:
    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent* e, void* self);
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self);
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self);
    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent* e, void* self);
    void Gone(EMSCRIPTEN_WEBSOCKET_T socket);

    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    bool open_ = false;
    std::vector<TransportEvent> pending_;
};

}  // namespace rh

#endif
