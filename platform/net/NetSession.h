#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/INetSessionHandler.h"
#include "platform/net/INetTransport.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetSettings.h"
#include "platform/net/RoomOptions.h"

namespace rh {

// The client's side of the protocol, with no engine in it: one connection over the target's
// transport (ENet, or a WebSocket in the browser), the room state the server reports, and
// requests. Service() pumps the transport and calls the handler on the calling thread.
// NetClient puts the engine around it; tests and the load bench use it bare.
class NetSession {
public:
    using LogFn = std::function<void(const std::string&)>;

    explicit NetSession(INetSessionHandler* handler = nullptr);
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    void SetHandler(INetSessionHandler* handler) { handler_ = handler; }
    void SetWarningLog(LogFn log) { warn_ = std::move(log); }
    // Another way to the server (tests speak WebSocket natively); only while not connected.
    void SetTransport(std::unique_ptr<INetTransport> transport);

    // Starts connecting; OnConnectedToMaster follows once the server accepts us.
    bool Connect(const NetSettings& settings);
    // Drops the connection at once; OnDisconnected follows on the next Service.
    void Disconnect();
    void Service(int timeoutMs = 0);

    // While paused, received messages wait in order (the client holds them during a scene load).
    void SetDispatchPaused(bool paused) { paused_ = paused; }

    // Requests; false (and a warning) when the current state does not allow them.
    bool JoinLobby();
    bool LeaveLobby();
    bool JoinRandomRoom();
    bool CreateRoom(const RoomOptions& options);
    bool LeaveRoom();
    bool SetRoomFlags(bool open, bool visible);
    bool RaiseEvent(std::uint8_t code, const NetPayload& payload, NetTarget target);
    bool SendRpc(std::int32_t viewId, const std::string& method, NetTarget target,
                 const NetPayload& args);
    bool SendSpawn(std::int32_t viewId, const std::string& path, const NetState& pose);
    // Whether the encoder takes this spawn (path length, finite position, unit rotation).
    static bool SpawnEncodes(std::int32_t viewId, const std::string& path, const NetState& pose,
                             std::string& error);
    bool SendDespawn(std::int32_t viewId);
    bool SendLoadScene(std::int32_t sceneIndex);
    bool SendState(std::int32_t viewId, const NetState& state);
    // For tests of the server's checks: sends bytes as they are.
    bool SendRaw(const std::vector<std::uint8_t>& bytes, bool reliable = true);

    bool IsConnecting() const { return transport_->IsOpen() && !connected_; }
    bool IsConnected() const { return connected_; }  // accepted by the server
    bool InLobby() const { return inLobby_; }
    bool InRoom() const { return inRoom_; }
    bool IsMaster() const { return inRoom_ && localActor_ == masterActor_; }
    std::int32_t LocalActor() const { return inRoom_ ? localActor_ : 0; }
    std::int32_t MasterActor() const { return inRoom_ ? masterActor_ : 0; }
    const std::string& RoomName() const { return roomName_; }
    int PlayerCount() const { return inRoom_ ? static_cast<int>(players_.size()) : 0; }
    const std::vector<std::int32_t>& Players() const { return players_; }
    int RoomMaxPlayers() const { return roomMaxPlayers_; }
    bool RoomOpen() const { return roomOpen_; }
    bool RoomVisible() const { return roomVisible_; }
    std::int32_t RoomSceneIndex() const { return roomScene_; }
    // A fresh view id for an object this player spawns; 0 outside a room.
    std::int32_t NextViewId();

private:
    bool Send(const NetMessage& m, std::uint8_t channel = NetMessage::kReliableChannel,
              bool reliable = true);
    bool Require(bool condition, const char* request, const char* why);
    static NetMessage SpawnMessage(std::int32_t viewId, const std::string& path,
                                   const NetState& pose);
    void OnTransportEvent(INetSessionHandler& h, const TransportEvent& e);
    void OnPacket(const std::uint8_t* data, std::size_t size);
    void DispatchQueued();
    void Dispatch(const NetMessage& m);
    void OnWelcome(INetSessionHandler& h);
    void OnServerGone(INetSessionHandler& h);
    void FollowRedirect(INetSessionHandler& h, const NetMessage& m);
    bool ConnectPeer(const NetSettings& to);
    void OnRoomJoined(const NetMessage& m);
    void ExpireConnectAttempt(INetSessionHandler& h);
    void ResetRoom();
    void ResetAll();
    void Warn(const std::string& line);

    INetSessionHandler* handler_;
    INetSessionHandler silent_;
    LogFn warn_;
    std::unique_ptr<INetTransport> transport_;
    std::vector<TransportEvent> events_;
    NetSettings settings_;
    NetSettings attempt_;  // where the connection being made goes
    std::uint64_t attemptStartMs_ = 0;
    bool connected_ = false;
    bool pendingDisconnect_ = false;
    std::string disconnectCause_;
    std::string refusal_;
    bool paused_ = false;
    std::deque<NetMessage> queue_;
    // Moving to another server (a redirect to a room there, or back here when that failed),
    // unseen by the handler: the session stays connected and in the lobby meanwhile.
    bool switching_ = false;
    bool returningHome_ = false;
    bool quietLobbyJoin_ = false;
    std::string ticket_;  // a secret: sent once, never logged

    bool inLobby_ = false;
    bool inRoom_ = false;
    std::string roomName_;
    std::int32_t localActor_ = 0;
    std::int32_t masterActor_ = 0;
    std::vector<std::int32_t> players_;
    int roomMaxPlayers_ = 0;
    bool roomOpen_ = false;
    bool roomVisible_ = false;
    std::int32_t roomScene_ = -1;
    std::int32_t nextViewNumber_ = 1;
};

}  // namespace rh
