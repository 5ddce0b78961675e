/*
 * Runs the client's half of the protocol. Service pumps the transport, turns its events into
 * connection changes or decoded messages in a queue, then empties the queue through Dispatch,
 * which updates the session state and calls the handler. Requests check that state, build a
 * NetMessage and pass it to Send; lobby and room membership change only when the server's answer
 * is dispatched, while the master's room flags and scene are set at once. A redirect replaces the
 * connection underneath while connected_ stays true, so switching_ decides how the next welcome or
 * failure is read. Handler callbacks are made from within Service, never from a request.
 */
#include "platform/net/NetSession.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/net/NetIds.h"
#include "platform/net/NetTransportFactory.h"

namespace rh {
namespace {

// "host:port" as a redirect names it.
bool ParseAddress(const std::string& text, NetSettings& out) {
    // Splits at the last colon, so a host that itself contains colons keeps them. A colon in first
    // place would mean an empty host and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    unsigned port = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + colon + 1, end, port);
    // The number must use up the whole rest of the text: "play:27850" passes, while "play:",
    // "play:80x" and "play:70000" fail. The output is written only after this check, so a failed
    // parse leaves it as it was.
    if (ec != std::errc() || ptr != end || port == 0 || port > 65535) return false;
    out.address = text.substr(0, colon);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

NetMessage Simple(MsgType type) {
    NetMessage m;
    m.type = type;
    return m;
}

// A steady clock, so setting the system time cannot shorten or stretch a connect attempt. Only
// differences between two readings mean anything.
std::uint64_t SteadyMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The handler is not owned and may be null, in which case silent_ takes the callbacks. The
// transport exists from here on and is used without null checks, so SetTransport needs a real one.
NetSession::NetSession(INetSessionHandler* handler)
    : handler_(handler), transport_(MakeNetTransport()) {}

NetSession::~NetSession() = default;

void NetSession::SetTransport(std::unique_ptr<INetTransport> transport) {
    if (!Require(!transport_->IsOpen(), "transport change", "connected")) return;
    transport_ = std::move(transport);
}

void NetSession::Warn(const std::string& line) {
    if (warn_) {
        warn_(line);
    } else {
        std::fprintf(stderr, "net: %s\n", line.c_str());
    }
}

bool NetSession::Connect(const NetSettings& settings) {
    if (transport_->IsOpen()) {
        Warn("connect ignored: already connected or connecting");
        return false;
    }
    // Kept as the home server for the whole session: a failed redirect comes back here, and every
    // Hello takes its name and version from here.
    settings_ = settings;
    if (!ConnectPeer(settings)) return false;
    // A disconnection asked for just before still gets its callback on the next Service.
    return true;
}

bool NetSession::ConnectPeer(const NetSettings& to) {
    std::string error;
    if (!transport_->Open(to.address, to.port, error)) {
        Warn("connect failed: " + error);
        return false;
    }
    // Recorded apart from settings_ because a redirect leads elsewhere. The clock starts once Open
    // has succeeded, which only begins the attempt; the Connected event arrives through a later
    // Service.
    attempt_ = to;
    attemptStartMs_ = SteadyMs();
    return true;
}

// A transport alone gives up on an unanswered connect only after many seconds (ENet) or when
// the browser does; the player is told within the configured limit instead.
void NetSession::ExpireConnectAttempt(INetSessionHandler& h) {
    // connected_ stays true during a switch, so switching_ has to be tested as well. The wait ends
    // with the dispatched Welcome, not with the transport's connection, so a server that accepts
    // the link but stays silent also runs out of time.
    const bool waiting = transport_->IsOpen() && (!connected_ || switching_);
    // A limit of zero or less turns the timeout off. With 5000, an attempt started at 12000 ends
    // in the first Service that reads 17000 or more.
    if (!waiting || attempt_.connectTimeoutMs <= 0 ||
        SteadyMs() - attemptStartMs_ < static_cast<std::uint64_t>(attempt_.connectTimeoutMs))
        return;
    Warn("no answer from " + attempt_.address + ":" + std::to_string(attempt_.port) + " within " +
         std::to_string(attempt_.connectTimeoutMs) + " ms");
    // Closed first, because OnServerGone may open the way home on this same transport.
    transport_->Close();
    OnServerGone(h);
}

void NetSession::Disconnect() {
    if (!transport_->IsOpen()) return;
    transport_->Close();
    ResetAll();
    // Set after ResetAll and left to the next Service, so the caller gets no callback in the
    // middle of its own call. With no open transport the function has already returned and none is
    // announced.
    pendingDisconnect_ = true;
    disconnectCause_ = "disconnected by request";
}

void NetSession::ResetRoom() {
    inRoom_ = false;
    roomName_.clear();
    localActor_ = 0;
    masterActor_ = 0;
    players_.clear();
    roomMaxPlayers_ = 0;
    roomOpen_ = false;
    roomVisible_ = false;
    roomScene_ = -1;
}

// Leaves settings_, refusal_ and the pending disconnection alone; callers deal with those
// themselves. Received messages still in the queue are lost.
void NetSession::ResetAll() {
    connected_ = false;
    inLobby_ = false;
    queue_.clear();
    switching_ = false;
    returningHome_ = false;
    quietLobbyJoin_ = false;
    ticket_.clear();
    ResetRoom();
}

void NetSession::Service(int timeoutMs) {
    INetSessionHandler& h = handler_ ? *handler_ : silent_;
    if (pendingDisconnect_) {
        // Cleared before the callback, so a disconnection requested inside it can set the flag
        // again for the next Service.
        pendingDisconnect_ = false;
        h.OnDisconnected(disconnectCause_);
    }
    events_.clear();
    transport_->Service(timeoutMs, events_);
    // The whole batch is handled before anything is dispatched. If the session ends in it,
    // messages received just ahead of the disconnection go with the queue; only a refusal's reason
    // survives, in refusal_.
    for (const TransportEvent& e : events_) OnTransportEvent(h, e);
    ExpireConnectAttempt(h);
    DispatchQueued();
}

void NetSession::OnTransportEvent(INetSessionHandler& h, const TransportEvent& e) {
    switch (e.type) {
        case TransportEvent::Type::Connected: {
            NetMessage hello = Simple(MsgType::Hello);
            hello.name = settings_.appName;
            hello.version = settings_.appVersion;
            Send(hello);
            return;
        }
        case TransportEvent::Type::Disconnected:
            OnServerGone(h);
            return;
        case TransportEvent::Type::Received:
            OnPacket(e.data.data(), e.data.size());
            return;
    }
}

void NetSession::OnServerGone(INetSessionHandler& h) {
    if (switching_ && !returningHome_) {
        // The room's server cannot be reached: back to the one the game chose, where the
        // search ends as a failed random join.
        Warn("the room's server cannot be reached; returning to " + settings_.address);
        refusal_.clear();
        ticket_.clear();
        // Marks the second and last try. If opening the home server fails at once, or its
        // connection fails later, the condition above no longer holds and the session ends instead
        // of trying again.
        returningHome_ = true;
        if (ConnectPeer(settings_)) return;
    }
    // Read before ResetAll clears connected_. The callback comes last, so the handler already
    // finds the session out of its room and lobby.
    std::string cause = connected_ ? "connection lost" : "cannot reach the server";
    if (!refusal_.empty()) cause = "refused by the server: " + refusal_;
    refusal_.clear();
    ResetAll();
    h.OnDisconnected(cause);
}

void NetSession::OnWelcome(INetSessionHandler& h) {
    if (!switching_) {
        connected_ = true;
        h.OnConnectedToMaster();
        return;
    }
    // The new server has accepted us. The handler is not told, since for it the session never
    // stopped being connected.
    switching_ = false;
    if (inLobby_) {
        // This connection is new, so the lobby is joined again on it. The handler already knows it
        // is in the lobby, so Dispatch swallows this one answer.
        quietLobbyJoin_ = true;
        Send(Simple(MsgType::JoinLobby));
    }
    if (returningHome_) {
        returningHome_ = false;
        h.OnJoinRandomFailed("the room's server cannot be reached");
        return;
    }
    NetMessage join = Simple(MsgType::JoinTicket);
    join.ticket = std::move(ticket_);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    ticket_.clear();
    Send(join);
}

void NetSession::FollowRedirect(INetSessionHandler& h, const NetMessage& m) {
    // Starts as a copy of the home settings, so the name, version and time limit carry over and
    // ParseAddress replaces just the address and port.
    NetSettings room = settings_;
#ifdef __EMSCRIPTEN__
    const std::string& address = m.webAddress;  // a browser reaches only WebSocket ports
#else
    const std::string& address = m.address;
#endif
    if (inRoom_ || switching_ || m.ticket.empty() || !ParseAddress(address, room)) {
        Warn("dropped a redirect to '" + address + "'");
        // Answers the game's random join, which would otherwise wait for an outcome. Inside a room
        // or during a switch the redirect is dropped with the warning alone.
        if (!inRoom_ && !switching_) h.OnJoinRandomFailed("bad redirect");
        return;
    }
    // The join goes on at the room's server; the game sees only its outcome.
    ticket_ = m.ticket;
    // Must be set before ConnectPeer: if that fails at once, OnServerGone relies on it to go back
    // to the home server rather than end the session.
    switching_ = true;
    transport_->Close();
    if (!ConnectPeer(room)) OnServerGone(h);
}

void NetSession::OnPacket(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto m = NetMessage::Decode(data, size, &error);
    if (!m) {
        Warn("dropped a malformed packet from the server: " + error);
        return;
    }
    // Relies on the order of MsgType: kinds below Welcome are those a client sends. A new server
    // message has to be placed at or after Welcome or it is dropped here.
    if (static_cast<std::uint8_t>(m->type) < static_cast<std::uint8_t>(MsgType::Welcome)) {
        Warn(std::string("dropped a client message from the server: ") +
             NetMessage::TypeName(m->type));
        return;
    }
    // Noted at once: the disconnection that follows a refusal may come before it is dispatched.
    if (m->type == MsgType::Rejected) refusal_ = m->reason;
    queue_.push_back(std::move(*m));
}

void NetSession::DispatchQueued() {
    // paused_ is read again for each message, so a handler that pauses in a callback holds back
    // the rest of the queue.
    while (!paused_ && !queue_.empty()) {
        // Taken out before dispatch, because a callback may call Disconnect, which clears the
        // queue while this message is still in use.
        NetMessage m = std::move(queue_.front());
        queue_.pop_front();
        Dispatch(m);
    }
}

void NetSession::OnRoomJoined(const NetMessage& m) {
    inRoom_ = true;
    roomName_ = m.name;
    localActor_ = m.actor;
    masterActor_ = m.master;
    players_ = m.actors;
    roomMaxPlayers_ = m.number;
    roomOpen_ = (m.flags & NetMessage::kFlagOpen) != 0;
    roomVisible_ = (m.flags & NetMessage::kFlagVisible) != 0;
    roomScene_ = m.scene;
    // View numbers start over in each room; NextViewId adds the actor number that came with this
    // message.
    nextViewNumber_ = 1;
}

void NetSession::Dispatch(const NetMessage& m) {
    INetSessionHandler& h = handler_ ? *handler_ : silent_;
    // Room traffic that races a leave (sent before the server saw it) belongs to no room now.
    const bool roomMessage = m.type >= MsgType::PlayerEntered && m.type != MsgType::RoomJoined &&
                             m.type != MsgType::Redirect;
    // This too leans on the enum's order. RoomJoined and Redirect are let through because they
    // arrive while we are in no room; any other kind at or after PlayerEntered needs one.
    if (roomMessage && !inRoom_) return;
    switch (m.type) {
        case MsgType::Welcome:
            OnWelcome(h);
            return;
        case MsgType::Rejected:
            // No callback here: OnPacket has stored the reason, and OnServerGone reports it as the
            // cause of the disconnection.
            Warn("the server refused us: " + m.reason);
            return;  // the server disconnects next
        case MsgType::LobbyJoined:
            inLobby_ = true;
            if (quietLobbyJoin_) {
                quietLobbyJoin_ = false;
                return;
            }
            h.OnJoinedLobby();
            return;
        case MsgType::LobbyLeft:
            inLobby_ = false;
            h.OnLeftLobby();
            return;
        case MsgType::JoinRandomFailed:
            h.OnJoinRandomFailed(m.reason);
            return;
        case MsgType::CreateRoomFailed:
            h.OnCreateRoomFailed(m.reason);
            return;
        case MsgType::RoomJoined:
            // The room state is filled in before either callback, and creation is announced ahead
            // of joining.
            OnRoomJoined(m);
            if (m.flags & NetMessage::kFlagCreated) h.OnCreatedRoom();
            h.OnJoinedRoom();
            return;
        case MsgType::RoomLeft:
            ResetRoom();
            h.OnLeftRoom();
            return;
        case MsgType::PlayerEntered:
            // An actor already listed is not added twice, which keeps PlayerCount right, but the
            // handler is called either way.
            if (std::find(players_.begin(), players_.end(), m.actor) == players_.end())
                players_.push_back(m.actor);
            h.OnPlayerEntered(m.actor);
            return;
        case MsgType::PlayerLeft:
            // Removed before the callback, so PlayerCount no longer includes the player who left.
            // An unknown actor changes nothing.
            std::erase(players_, m.actor);
            h.OnPlayerLeft(m.actor);
            return;
        case MsgType::MasterSwitched:
            masterActor_ = m.actor;
            h.OnMasterSwitched(m.actor);
            return;
        case MsgType::RoomFlags:
            // No callback goes with this; the new values show in RoomOpen and RoomVisible.
            roomOpen_ = (m.flags & NetMessage::kFlagOpen) != 0;
            roomVisible_ = (m.flags & NetMessage::kFlagVisible) != 0;
            return;
        case MsgType::Event:
            h.OnEvent(NetEvent{m.code, m.actor, m.payload});
            return;
        case MsgType::RpcCall:
            h.OnRpc(m.actor, m.viewId, m.name, m.payload);
            return;
        case MsgType::Spawned:
            h.OnSpawned(m.actor, m.viewId, m.path, m.state);
            return;
        case MsgType::Despawned:
            h.OnDespawned(m.viewId);
            return;
        case MsgType::SceneLoad:
            // The scene index travels in number here, but in scene in a RoomJoined message.
            roomScene_ = m.number;
            h.OnSceneLoad(m.actor, m.number);
            return;
        case MsgType::StateRelay:
            h.OnState(m.actor, m.viewId, m.state);
            return;
        case MsgType::Redirect:
            FollowRedirect(h, m);
            return;
        default:
            return;
    }
}

// Hands the condition back so that a request can warn and return in a single line.
bool NetSession::Require(bool condition, const char* request, const char* why) {
    if (!condition) Warn(std::string(request) + " ignored: " + why);
    return condition;
}

bool NetSession::Send(const NetMessage& m, std::uint8_t channel, bool reliable) {
    std::string error;
    const std::vector<std::uint8_t> bytes = m.Encode(&error);
    // An empty result is how the encoder reports failure, with the reason in error. Nothing
    // reaches the transport then.
    if (bytes.empty()) {
        Warn("not sent: " + error);
        return false;
    }
    return transport_->Send(bytes.data(), bytes.size(), channel, reliable);
}

bool NetSession::SendRaw(const std::vector<std::uint8_t>& bytes, bool reliable) {
    // Only the connection is checked; the bytes skip the encoder and its checks.
    if (!Require(connected_, "raw send", "not connected")) return false;
    return transport_->Send(bytes.data(), bytes.size(),
                            reliable ? NetMessage::kReliableChannel : NetMessage::kStateChannel,
                            reliable);
}

bool NetSession::JoinLobby() {
    if (!Require(connected_, "join lobby", "not connected")) return false;
    // True means the request was handed over, not that we are in the lobby: InLobby changes when
    // LobbyJoined is dispatched.
    return Send(Simple(MsgType::JoinLobby));
}

bool NetSession::LeaveLobby() {
    if (!Require(connected_, "leave lobby", "not connected")) return false;
    return Send(Simple(MsgType::LeaveLobby));
}

bool NetSession::JoinRandomRoom() {
    if (!Require(connected_, "join random room", "not connected")) return false;
    if (!Require(!inRoom_, "join random room", "already in a room")) return false;
    // The outcome comes later as RoomJoined, JoinRandomFailed or a Redirect that continues the
    // join elsewhere.
    return Send(Simple(MsgType::JoinRandom));
}

bool NetSession::CreateRoom(const RoomOptions& options) {
    if (!Require(connected_, "create room", "not connected")) return false;
    if (!Require(!inRoom_, "create room", "already in a room")) return false;
    NetMessage m = Simple(MsgType::CreateRoom);
    m.number = options.maxPlayers;
    m.flags = static_cast<std::uint8_t>((options.isOpen ? NetMessage::kFlagOpen : 0) |
                                        (options.isVisible ? NetMessage::kFlagVisible : 0));
    return Send(m);
}

bool NetSession::LeaveRoom() {
    if (!Require(inRoom_, "leave room", "not in a room")) return false;
    return Send(Simple(MsgType::LeaveRoom));
}

bool NetSession::SetRoomFlags(bool open, bool visible) {
    if (!Require(IsMaster(), "room flags", "only the master may change them")) return false;
    NetMessage m = Simple(MsgType::SetRoomFlags);
    m.flags = static_cast<std::uint8_t>((open ? NetMessage::kFlagOpen : 0) |
                                        (visible ? NetMessage::kFlagVisible : 0));
    // Applied without waiting for the server, so the master reads its own change at once. A later
    // RoomFlags message overwrites both values.
    roomOpen_ = open;
    roomVisible_ = visible;
    return Send(m);
}

bool NetSession::RaiseEvent(std::uint8_t code, const NetPayload& payload, NetTarget target) {
    if (!Require(inRoom_, "raise event", "not in a room")) return false;
    NetMessage m = Simple(MsgType::RaiseEvent);
    m.code = code;
    m.target = target;
    m.payload = payload;
    return Send(m);
}

bool NetSession::SendRpc(std::int32_t viewId, const std::string& method, NetTarget target,
                         const NetPayload& args) {
    if (!Require(inRoom_, "remote call", "not in a room")) return false;
    NetMessage m = Simple(MsgType::Rpc);
    m.viewId = viewId;
    m.target = target;
    m.name = method;
    m.payload = args;
    return Send(m);
}

// Shared by SpawnEncodes and SendSpawn, so the check covers exactly the message that would be
// sent.
NetMessage NetSession::SpawnMessage(std::int32_t viewId, const std::string& path,
                                    const NetState& pose) {
    NetMessage m = Simple(MsgType::Spawn);
    m.viewId = viewId;
    m.path = path;
    m.state = pose;
    return m;
}

bool NetSession::SpawnEncodes(std::int32_t viewId, const std::string& path, const NetState& pose,
                              std::string& error) {
    // Encodes and discards the result. Being static, it needs no connection or room, so a spawn
    // can be tested before anything is created.
    return !SpawnMessage(viewId, path, pose).Encode(&error).empty();
}

bool NetSession::SendSpawn(std::int32_t viewId, const std::string& path, const NetState& pose) {
    if (!Require(inRoom_, "spawn", "not in a room")) return false;
    return Send(SpawnMessage(viewId, path, pose));
}

bool NetSession::SendDespawn(std::int32_t viewId) {
    if (!Require(inRoom_, "despawn", "not in a room")) return false;
    NetMessage m = Simple(MsgType::Despawn);
    m.viewId = viewId;
    return Send(m);
}

bool NetSession::SendLoadScene(std::int32_t sceneIndex) {
    if (!Require(IsMaster(), "room scene load", "only the master loads for the room")) return false;
    NetMessage m = Simple(MsgType::LoadScene);
    m.number = sceneIndex;
    // As with the room flags, the master's own view changes at once; a SceneLoad from the server
    // sets it again.
    roomScene_ = sceneIndex;
    return Send(m);
}

bool NetSession::SendState(std::int32_t viewId, const NetState& state) {
    if (!inRoom_) return false;  // motion is sent every few frames; no warning flood
    NetMessage m = Simple(MsgType::State);
    m.viewId = viewId;
    m.state = state;
    // Sent unreliably, since a lost sample is soon replaced by a newer one and NetworkView ignores
    // samples that arrive late.
    return Send(m, NetMessage::kStateChannel, false);
}

std::int32_t NetSession::NextViewId() {
    // Zero also means that this actor's numbers are used up; they are not reused within a room.
    if (!inRoom_ || nextViewNumber_ >= NetIds::kViewIdsPerActor) return 0;
    // Each actor has its own block of ids, so clients can number objects without asking the
    // server. If a block held 1000, actor 3 would hand out 3001 up to 3999.
    return localActor_ * NetIds::kViewIdsPerActor + nextViewNumber_++;
}

}  // namespace rh
