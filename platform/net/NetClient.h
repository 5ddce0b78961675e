#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/net/IEmbeddedServer.h"
#include "platform/net/INetCallbacks.h"
#include "platform/net/INetSessionHandler.h"
#include "platform/net/NetSession.h"

namespace rh {

class GameObject;
class NetworkView;

// The multiplayer client as an engine facility. BeginFrame pumps the connection and delivers
// callbacks and events to the registered targets, remote calls to network views, spawns and
// room-wide scene loads; EndFrame sends the motion of the views this device owns.
//
// Settings read by ConnectUsingSettings: "server" ("host" or "host:port"; empty runs against
// an embedded server on 127.0.0.1, shared with another game process on the same machine) and
// "net-version" (the version the server must serve, default "1").
class NetClient : public EngineSystem, private INetSessionHandler {
public:
    NetClient();
    ~NetClient() override;

    // The app provides the embedded server (the server library sits above platform).
    void SetEmbeddedServerFactory(EmbeddedServerFactory factory) {
        embeddedFactory_ = std::move(factory);
    }
    IEmbeddedServer* embeddedServer() const { return embedded_.get(); }
    // Where the server this game plays on serves its remote configuration: on the next port up
    // from its room port (the embedded server's own HTTP port when this process hosts it).
    // Empty with a bad "server" setting.
    std::string ServerConfigUrl() const;

    // Connection and lobby.
    bool Connect(const NetSettings& settings);
    bool ConnectUsingSettings();
    void Disconnect();
    bool JoinLobby() { return session_.JoinLobby(); }
    bool LeaveLobby() { return session_.LeaveLobby(); }
    bool IsConnected() const { return session_.IsConnected(); }
    bool InLobby() const { return session_.InLobby(); }

    // Rooms.
    bool JoinRandomRoom() { return session_.JoinRandomRoom(); }
    bool CreateRoom(const RoomOptions& options = {}) { return session_.CreateRoom(options); }
    bool LeaveRoom();
    // Closes the room to new players (master only).
    bool CloseRoom();
    bool InRoom() const { return session_.InRoom(); }
    bool IsMasterClient() const { return session_.IsMaster(); }
    int RoomPlayerCount() const { return session_.PlayerCount(); }
    std::int32_t LocalActorNumber() const { return session_.LocalActor(); }
    std::int32_t MasterActorNumber() const { return session_.MasterActor(); }
    const std::string& RoomName() const { return session_.RoomName(); }
    bool RoomIsOpen() const { return session_.RoomOpen(); }

    // Events, to the others or to everyone (the sender gets its own back from the server).
    bool RaiseEvent(std::uint8_t code, const NetPayload& payload, NetTarget target);

    // Room-wide scenes: the master's load is followed by everyone with automatic sync on.
    void SetAutomaticallySyncScene(bool on) { autoSyncScene_ = on; }
    void LoadLevel(int sceneIndex);

    // Spawns a template on every device of the room, owned by this one; null outside a room
    // or when the template is missing.
    GameObject* Instantiate(const std::string& templatePath, const Vector3& position,
                            const Quaternion& rotation);
    // Removes an object this device spawned, everywhere.
    void Destroy(GameObject* object);

    // Callback targets; behaviours add themselves while enabled (NetBehaviour).
    void AddCallbackTarget(INetCallbacks* target);
    void RemoveCallbackTarget(INetCallbacks* target);

    // Used by NetworkView.
    void RegisterView(NetworkView& view);
    void UnregisterView(NetworkView& view);
    NetworkView* FindView(std::int32_t viewId) const;
    bool SendRpc(std::int32_t viewId, const std::string& name, NetTarget target,
                 const NetPayload& args);
    // Identity for a view waking up: from the spawn in progress, or a scene id.
    void ClaimIdentity(NetworkView& view);

    NetSession& session() { return session_; }

    // EngineSystem
    void BeginFrame() override;
    void EndFrame() override;
    void OnSceneUnload() override;

private:
    void OnConnectedToMaster() override;
    void OnDisconnected(const std::string& cause) override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnJoinRandomFailed(const std::string& reason) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(const std::string& reason) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnPlayerEntered(std::int32_t actor) override;
    void OnPlayerLeft(std::int32_t actor) override;
    void OnMasterSwitched(std::int32_t actor) override;
    void OnEvent(const NetEvent& event) override;
    void OnRpc(std::int32_t sender, std::int32_t viewId, const std::string& name,
               const NetPayload& args) override;
    void OnSpawned(std::int32_t owner, std::int32_t viewId, const std::string& path,
                   const NetState& pose) override;
    void OnDespawned(std::int32_t viewId) override;
    void OnSceneLoad(std::int32_t sender, std::int32_t sceneIndex) override;
    void OnState(std::int32_t sender, std::int32_t viewId, const NetState& state) override;

    template <class F>
    void Notify(F&& call);
    bool StartOrFindEmbeddedServer(NetSettings& settings);
    GameObject* SpawnCopy(const std::string& path, std::int32_t owner, std::int32_t viewId,
                          const Vector3& position, const Quaternion& rotation);
    void FollowSceneLoad(int sceneIndex);
    void DestroyNetworkedObjects();
    double Now() const;

    NetSession session_;
    EmbeddedServerFactory embeddedFactory_;
    std::unique_ptr<IEmbeddedServer> embedded_;
    std::vector<INetCallbacks*> targets_;
    std::unordered_map<std::int32_t, NetworkView*> views_;
    std::unordered_map<std::int32_t, Ref<GameObject>> spawned_;
    bool autoSyncScene_ = false;
    bool waitingForSceneLoad_ = false;
    std::int32_t nextSceneViewId_;
    // Set while a spawn's template is being built: its views take this identity.
    struct SpawnInProgress {
        std::int32_t owner = 0;
        std::int32_t viewId = 0;
        bool claimed = false;
    };
    SpawnInProgress* spawning_ = nullptr;
    double lastStateSend_ = -1.0;
};

}  // namespace rh
