/*
 * Runs one browser WebSocket and turns its callbacks into queued transport events. Open creates
 * the socket and hooks up the callbacks, which append to pending_ until Service moves the queue to
 * the caller. A socket_ above zero means a socket exists, while open_ turns true only once the
 * connection is up, so Send refuses in between.
 */
#ifdef __EMSCRIPTEN__

#include "platform/net/WebSocketTransport.h"

#include "platform/net/WireLimits.h"

namespace rh {

WebSocketTransport::~WebSocketTransport() {
    Close();
}

std::string WebSocketTransport::Url(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos && address.front() != '[';
    return "ws://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

bool WebSocketTransport::Open(const std::string& address, std::uint16_t port, std::string& error) {
    if (socket_ > 0) Close();
    if (!emscripten_websocket_is_supported()) {
        error = "this browser has no WebSocket";
        return false;
    }
    const std::string url = Url(address, port);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
        error = "cannot open a WebSocket to " + url;
        return false;
    }
    // Set before the callbacks are hooked up, because they ignore events whose socket differs from
    // socket_. Returning true only means the attempt has begun; the Connected event reports
    // success.
    socket_ = socket;
    open_ = false;
    emscripten_websocket_set_onopen_callback(socket, this, OnOpen);
    emscripten_websocket_set_onmessage_callback(socket, this, OnMessage);
    emscripten_websocket_set_onclose_callback(socket, this, OnClose);
    emscripten_websocket_set_onerror_callback(socket, this, OnError);
    return true;
}

void WebSocketTransport::Close() {
    // After Gone there is nothing left to close, and a queued Disconnected stays for Service to
    // hand out.
    if (socket_ <= 0) return;
    // Deleting also takes the callbacks off, so nothing of this socket arrives later.
    emscripten_websocket_close(socket_, 1000, "");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
    open_ = false;
    // A local close drops undelivered events and queues no Disconnected.
    pending_.clear();
}

// Channel and reliability are ignored, since a WebSocket is a single ordered, reliable stream.
bool WebSocketTransport::Send(const std::uint8_t* data, std::size_t size, std::uint8_t, bool) {
    if (socket_ <= 0 || !open_ || size > WireLimits::kMaxPacketBytes) return false;
    return emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(data),
                                            static_cast<std::uint32_t>(size)) ==
           EMSCRIPTEN_RESULT_SUCCESS;
}

void WebSocketTransport::Service(int, std::vector<TransportEvent>& out) {
    // The browser delivers between frames; there is nothing to wait on here.
    for (TransportEvent& e : pending_) out.push_back(std::move(e));
    // The loop leaves moved-from events behind; without the clear they would be handed out again.
    pending_.clear();
}

EM_BOOL WebSocketTransport::OnOpen(int, const EmscriptenWebSocketOpenEvent* e, void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    if (e->socket != t->socket_) return EM_TRUE;
    t->open_ = true;
    t->pending_.push_back({TransportEvent::Type::Connected, {}});
    return EM_TRUE;
}

EM_BOOL WebSocketTransport::OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    // The server speaks binary only; text is none of ours.
    if (e->socket != t->socket_ || e->isText) return EM_TRUE;
    // The bytes are copied because the browser's buffer does not outlive the callback.
    t->pending_.push_back({TransportEvent::Type::Received, {e->data, e->data + e->numBytes}});
    return EM_TRUE;
}

EM_BOOL WebSocketTransport::OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
    static_cast<WebSocketTransport*>(self)->Gone(e->socket);
    return EM_TRUE;
}

EM_BOOL WebSocketTransport::OnError(int, const EmscriptenWebSocketErrorEvent* e, void* self) {
    // An error is followed by a close; one event for the session is enough.
    static_cast<WebSocketTransport*>(self)->Gone(e->socket);
    return EM_TRUE;
}

void WebSocketTransport::Gone(EMSCRIPTEN_WEBSOCKET_T socket) {
    // The first call zeroes socket_, so the close that follows an error stops here and adds no
    // second event.
    if (socket != socket_) return;
    emscripten_websocket_delete(socket_);
    socket_ = 0;
    open_ = false;
    // Queued last, so messages received earlier still reach the caller first.
    pending_.push_back({TransportEvent::Type::Disconnected, {}});
}

}  // namespace rh

#endif
