/*
 * Gives the network tests a server with its clients in one thread, and a bare ENet peer for
 * sending bytes that a real client would not. Loopback starts the server in its constructor, and
 * its helpers build on each other: add a client, connect it, then create or join a room, pumping
 * both sides until each step is done. Nothing moves between pumps. A RawPeer is not pumped by
 * itself; a test puts its Service into `extra` or calls it directly. Failed setup throws, which
 * ends the test with the reason.
 */
#include "tests/net/NetTestKit.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/net/EnetLibrary.h"

namespace rh::nettest {

// Compares whole entries, so a cause or number in the text has to be given too.
bool Recorder::Saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

namespace {

// Overrides these three whatever the caller set, and keeps the rest. The low log level lets
// ServerLogged find detailed lines.
ServerOptions OnFreePort(ServerOptions options) {
    options.address = "127.0.0.1";
    options.port = 0;
    options.logLevel = ServerLogLevel::Debug;
    return options;
}

}  // namespace

Loopback::Loopback(ServerOptions options) : server_(OnFreePort(std::move(options))) {
    // Set before Start so that the lines of the start are kept as well. The sink writes to
    // logLines_, which is declared before the server and so outlives it.
    server_.log().SetSink(
        [this](ServerLogLevel, const std::string& line) { logLines_.push_back(line); });
    std::string error;
    if (!server_.Start(error)) throw std::runtime_error(error);
}

NetSettings Loopback::Settings() const {
    NetSettings s;
    s.address = "127.0.0.1";
    s.port = server_.port();
    return s;
}

bool Loopback::ServerLogged(const std::string& part) const {
    return std::any_of(logLines_.begin(), logLines_.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Each client lives in its own allocation: the returned reference stays valid when the vector
// grows, and so does the session's pointer to its recorder.
Client& Loopback::AddClient() {
    clients_.push_back(std::make_unique<Client>());
    Client& c = *clients_.back();
    c.session.SetWarningLog([](const std::string&) {});
    return c;
}

Client& Loopback::Connected() {
    Client& c = AddClient();
    c.session.Connect(Settings());
    if (!PumpUntil([&] { return c.session.IsConnected(); })) {
        std::string log;
        for (const auto& l : logLines_) log += "\n  " + l;
        throw std::runtime_error("client did not connect; server log:" + log);
    }
    return c;
}

Client& Loopback::InNewRoom() {
    Client& c = Connected();
    c.session.CreateRoom(RoomOptions{0, true, true});
    if (!PumpUntil([&] { return c.session.InRoom(); })) throw std::runtime_error("no room");
    return c;
}

// Needs an open room with a free place, so some client must have made one before.
Client& Loopback::JoinedRandom() {
    Client& c = Connected();
    c.session.JoinRandomRoom();
    if (!PumpUntil([&] { return c.session.InRoom(); })) throw std::runtime_error("no room joined");
    return c;
}

// Checks before each round and once more after the time is up, so a condition met by the last
// round still counts.
bool Loopback::PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        server_.Poll(1);
        for (auto& c : clients_) c->session.Service(0);
        for (auto& fn : extra) fn();
    }
    return done();
}

void Loopback::Pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        server_.Poll(1);
        for (auto& c : clients_) c->session.Service(0);
        for (auto& fn : extra) fn();
    }
}

// Only starts to connect; connected() turns true in a later Service, once the server has answered.
// Without `from` the host is bound to no particular address.
RawPeer::RawPeer(std::uint16_t port, const char* from) {
    EnetLibrary::Ensure();
    ENetAddress source{};
    if (from) enet_address_set_host_ip(&source, from);
    host_ = enet_host_create(from ? &source : nullptr, 1, NetMessage::kChannelCount, 0, 0);
    if (!host_)
        throw std::runtime_error(std::string("cannot bind a peer to ") + (from ? from : "any"));
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer_ = enet_host_connect(host_, &address, NetMessage::kChannelCount, 0);
}

RawPeer::~RawPeer() {
    // Tells the server at once without waiting for an answer, as nobody would service the host
    // afterwards.
    if (peer_ && !disconnected_) enet_peer_disconnect_now(peer_, 0);
    enet_host_destroy(host_);
}

void RawPeer::Send(const std::vector<std::uint8_t>& bytes, bool reliable) {
    ENetPacket* p =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet only when the send succeeds; otherwise it still belongs to the
    // caller.
    if (enet_peer_send(peer_, reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
    // Sends now, without waiting for the next Service.
    enet_host_flush(host_);
}

void RawPeer::Send(const NetMessage& m, bool reliable) {
    Send(m.Encode(), reliable);
}

bool RawPeer::Got(MsgType type) const {
    return std::any_of(received.begin(), received.end(),
                       [&](const NetMessage& m) { return m.type == type; });
}

void RawPeer::Service() {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) disconnected_ = true;
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            // Bytes that do not decode are dropped, so `received` holds whole messages only.
            if (auto m = NetMessage::Decode(e.packet->data, e.packet->dataLength))
                received.push_back(*m);
            // A received packet belongs to the receiver; it is freed only after the decoding has
            // read its data.
            enet_packet_destroy(e.packet);
        }
    }
}

NetMessage Message(MsgType type) {
    NetMessage m;
    m.type = type;
    return m;
}

NetMessage Hello(const std::string& app, const std::string& version) {
    NetMessage m = Message(MsgType::Hello);
    m.name = app;
    m.version = version;
    return m;
}

}  // namespace rh::nettest
