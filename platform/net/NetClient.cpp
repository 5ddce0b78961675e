/*
 * Connects a NetSession to the engine. BeginFrame services the session, whose reports come back
 * through the On... methods as callbacks, spawns, remote calls and states, and then moves the
 * views owned elsewhere; EndFrame samples and sends the views owned here. Two maps keyed by view
 * id are shared throughout: views_ for registered views and spawned_ for objects built from
 * templates. A view has to claim its identity before it registers, since registration uses its id.
 * During a scene load, dispatch is paused so that messages meet the new scene.
 */
#include "platform/net/NetClient.h"

#include <algorithm>
#include <charconv>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/net/NetIds.h"
#include "platform/net/NetworkView.h"

namespace rh {
namespace {

// "host" or "host:port"; false on a bad port.
bool ParseServerSetting(const std::string& text, NetSettings& out) {
    // Without a colon only the address is set and the caller's port stands. "host:7000" gives
    // "host" and 7000. On failure the output is left untouched.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        out.address = text;
        return true;
    }
    unsigned port = 0;
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, port);
    // from_chars stops at the first character that is not a digit, so "70x" parses as 70 with ptr
    // short of end and is refused. An empty port, as in "host:", fails through ec.
    if (ec != std::errc() || ptr != end || port == 0 || port > 65535) return false;
    out.address = text.substr(0, colon);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace

NetClient::NetClient() : session_(this), nextSceneViewId_(NetIds::kFirstAutoSceneId) {
    session_.SetWarningLog(
        [this](const std::string& line) { engine().log().Warning("net: " + line); });
}

// The handler is cleared first so that disconnecting cannot call back into a client being
// destroyed. The embedded server stops last, after the session has left it.
NetClient::~NetClient() {
    session_.SetHandler(nullptr);
    session_.Disconnect();
    if (embedded_) embedded_->Stop();
}

double NetClient::Now() const {
    return engine().time().unscaledTime;
}

bool NetClient::Connect(const NetSettings& settings) {
    return session_.Connect(settings);
}

bool NetClient::ConnectUsingSettings() {
    const Settings& settings = engine().settings();
    NetSettings net;
    net.appVersion = settings.Get("net-version", net.appVersion);
    if (settings.Has("connect-timeout")) {
        // The fallback of -1 lies outside the accepted range, so it leads to the error message and
        // the default timeout stays. A value of 2.5 becomes 2500 ms.
        const float seconds = settings.GetFloat("connect-timeout", -1.0f);
        if (seconds > 0.0f && seconds <= 60.0f) {
            net.connectTimeoutMs = static_cast<int>(seconds * 1000.0f);
        } else {
            engine().log().Error("setting \"connect-timeout\": \"" +
                                 settings.Get("connect-timeout") +
                                 "\" is not a number of seconds above 0 and at most 60; using " +
                                 std::to_string(net.connectTimeoutMs / 1000) + " s");
        }
    }
    const std::string server = settings.Get("server", "");
    if (server.empty()) {
        StartOrFindEmbeddedServer(net);
    } else if (!ParseServerSetting(server, net)) {
        engine().log().Error("setting \"server\": bad port in '" + server + "'");
        return false;
    }
    return Connect(net);
}

// An embedded server running here is asked for its own port. Otherwise the configuration is taken
// to be one port above the game port, so "host:7000" leads to port 7001. A malformed "server"
// setting gives an empty string.
std::string NetClient::ServerConfigUrl() const {
    if (embedded_ && embedded_->configPort() != 0)
        return "http://127.0.0.1:" + std::to_string(embedded_->configPort()) + "/config";
    NetSettings net;
    const std::string server = engine().settings().Get("server", "");
    if (server.empty()) {
        net.port = static_cast<std::uint16_t>(
            engine().settings().GetInt("embedded-port", NetSettings::kDefaultPort));
    } else if (!ParseServerSetting(server, net)) {
        return "";
    }
#ifdef __EMSCRIPTEN__
    // A page names the server's WebSocket port, which says nothing of where the configuration
    // is: that is the server's default endpoint, the default game port's next one.
    net.port = NetSettings::kDefaultPort;
#endif
    return "http://" + net.address + ":" + std::to_string(net.port + 1) + "/config";
}

bool NetClient::StartOrFindEmbeddedServer(NetSettings& settings) {
    settings.address = "127.0.0.1";
    const int wanted = engine().settings().GetInt("embedded-port", NetSettings::kDefaultPort);
    // Checked as an int before narrowing: 70000 would otherwise wrap to 4464 and look like a valid
    // port.
    if (wanted <= 0 || wanted > 65535) {
        engine().log().Error("setting \"embedded-port\": not a port: " + std::to_string(wanted));
        return false;
    }
    settings.port = static_cast<std::uint16_t>(wanted);
    // A server left from an earlier connect is reused, with the port it reports rather than the
    // configured one.
    if (embedded_) {
        settings.port = embedded_->port();
        return true;
    }
    if (!embeddedFactory_) {
        engine().log().Warning(
            "net: no server configured and no embedded one in this build; trying 127.0.0.1:" +
            std::to_string(settings.port));
        return true;
    }
    // Whoever binds the port first hosts; a second game on this machine finds the port taken
    // and joins the server already there, so the two can play each other.
    auto server = embeddedFactory_();
    std::string error;
    if (server->Start(settings.address, settings.port, error)) {
        // Kept only after a successful start. On failure the local object is destroyed on return,
        // and the result is still true because the settings point at the port to join.
        embedded_ = std::move(server);
        engine().log().Info("net: embedded server on 127.0.0.1:" +
                            std::to_string(embedded_->port()));
    } else {
        engine().log().Info("net: port " + std::to_string(settings.port) +
                            " is taken; joining the server there");
    }
    return true;
}

void NetClient::Disconnect() {
    session_.Disconnect();
}

bool NetClient::LeaveRoom() {
    return session_.LeaveRoom();
}

bool NetClient::CloseRoom() {
    // The visibility flag is read back and sent unchanged, so only the first flag is altered.
    return session_.SetRoomFlags(false, session_.RoomVisible());
}

bool NetClient::RaiseEvent(std::uint8_t code, const NetPayload& payload, NetTarget target) {
    return session_.RaiseEvent(code, payload, target);
}

void NetClient::LoadLevel(int sceneIndex) {
    // In a room the master only sends the request and loads nothing at this point. A device that
    // follows the master skips a scene the room is already on; in the remaining cases the load
    // starts here directly.
    if (InRoom() && IsMasterClient()) {
        session_.SendLoadScene(sceneIndex);
    } else if (InRoom() && autoSyncScene_ && session_.RoomSceneIndex() == sceneIndex) {
        return;  // already following the master there
    }
    FollowSceneLoad(sceneIndex);
}

void NetClient::FollowSceneLoad(int sceneIndex) {
    engine().scenes().LoadScene(sceneIndex);
    // Whatever arrives meanwhile belongs to the new scene: hold it until that scene exists.
    waitingForSceneLoad_ = true;
    session_.SetDispatchPaused(true);
}

// Builds the local copy first and then announces it, undoing the copy if sending fails. A null
// return means that nothing was spawned, so callers must test for it.
GameObject* NetClient::Instantiate(const std::string& templatePath, const Vector3& position,
                                   const Quaternion& rotation) {
    if (!InRoom()) {
        engine().log().Warning("net: spawn of '" + templatePath + "' ignored: not in a room");
        return nullptr;
    }
    const std::int32_t viewId = session_.NextViewId();
    if (viewId == 0) {
        engine().log().Warning("net: spawn of '" + templatePath + "' ignored: out of view ids");
        return nullptr;
    }
    NetState pose;
    pose.position = position;
    pose.rotation = rotation;
    // Checked before anything is built: a copy the others never get must not exist here.
    std::string why;
    if (!NetSession::SpawnEncodes(viewId, templatePath, pose, why)) {
        engine().log().Error("net: spawn of '" + templatePath + "' refused: " + why);
        return nullptr;
    }
    GameObject* object = SpawnCopy(templatePath, LocalActorNumber(), viewId, position, rotation);
    if (!object) return nullptr;
    if (!session_.SendSpawn(viewId, templatePath, pose)) {
        engine().log().Error("net: spawn of '" + templatePath + "' could not be sent; removed");
        // The copy is removed directly rather than through NetClient::Destroy, which would send a
        // despawn for an object the others never received.
        spawned_.erase(viewId);
        engine().Destroy(object);
        return nullptr;
    }
    return object;
}

GameObject* NetClient::SpawnCopy(const std::string& path, std::int32_t owner, std::int32_t viewId,
                                 const Vector3& position, const Quaternion& rotation) {
    std::string error;
    const Template* t = engine().assets().Load<Template>(path, &error);
    if (!t) {
        engine().log().Error("net: spawn of '" + path + "' failed: " + error);
        return nullptr;
    }
    SpawnInProgress spawn{owner, viewId, false};
    // While this is set, a view calling ClaimIdentity takes the id and owner of this spawn. It
    // points at a local variable, so it has to be cleared before the function returns.
    spawning_ = &spawn;
    GameObject* object = engine().Instantiate(*t, position, rotation);
    spawning_ = nullptr;
    if (!spawn.claimed) {
        engine().log().Warning("net: template '" + path +
                               "' has no NetworkView; its copies cannot be addressed");
    }
    if (object) spawned_[viewId] = Ref<GameObject>(object);
    return object;
}

// A despawn is sent only when the id belongs to this player; another player's copy is removed on
// this device alone. An object that is not in spawned_ is simply destroyed.
void NetClient::Destroy(GameObject* object) {
    if (!object) return;
    for (auto it = spawned_.begin(); it != spawned_.end(); ++it) {
        if (it->second.get() != object) continue;
        if (NetIds::OwnerOf(it->first) == LocalActorNumber()) session_.SendDespawn(it->first);
        spawned_.erase(it);
        break;
    }
    engine().Destroy(object);
}

void NetClient::DestroyNetworkedObjects() {
    for (auto& [id, object] : spawned_) {
        // An entry can remain after its object is gone, so the reference is tested first.
        if (object) engine().Destroy(object.get());
    }
    spawned_.clear();
}

// During a spawn the first view to ask gets the spawn's id, and further views get 0. Outside a
// spawn, a view keeps its own number if it is above 0 and below kFirstAutoSceneId, and is numbered
// automatically if not; its owner is then 0.
void NetClient::ClaimIdentity(NetworkView& view) {
    if (spawning_) {
        if (spawning_->claimed) {
            engine().log().Warning(
                "net: " + view.gameObject().name +
                ": only the first network view of a spawned template is networked");
            view.AssignIdentity(0, spawning_->owner);
            return;
        }
        spawning_->claimed = true;
        view.AssignIdentity(spawning_->viewId, spawning_->owner);
        return;
    }
    std::int32_t id = view.viewId;
    if (id >= NetIds::kFirstAutoSceneId) {
        engine().log().Warning("net: " + view.gameObject().name + ": viewId " + std::to_string(id) +
                               " is not below " + std::to_string(NetIds::kFirstAutoSceneId) +
                               "; numbering it instead");
        id = 0;
    }
    // Automatic numbers follow the order of the claims, so devices agree on them only if a scene's
    // views claim in the same order everywhere.
    if (id <= 0) id = nextSceneViewId_++;
    view.AssignIdentity(id, 0);
}

void NetClient::RegisterView(NetworkView& view) {
    // emplace does not replace an entry, so on a clash the first view keeps the id and the second
    // cannot be found by it. Registering the same view twice changes nothing.
    const auto [it, added] = views_.emplace(view.ViewId(), &view);
    if (!added && it->second != &view) {
        engine().log().Warning("net: view id " + std::to_string(view.ViewId()) + " used by both " +
                               it->second->gameObject().name + " and " + view.gameObject().name);
    }
}

void NetClient::UnregisterView(NetworkView& view) {
    const auto it = views_.find(view.ViewId());
    // The pointer check stops a view that lost an id clash from removing the entry of the view
    // that holds it.
    if (it != views_.end() && it->second == &view) views_.erase(it);
}

NetworkView* NetClient::FindView(std::int32_t viewId) const {
    const auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second;
}

bool NetClient::SendRpc(std::int32_t viewId, const std::string& name, NetTarget target,
                        const NetPayload& args) {
    return session_.SendRpc(viewId, name, target, args);
}

void NetClient::AddCallbackTarget(INetCallbacks* target) {
    // A target added twice would get its callbacks twice, so duplicates are ignored.
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

void NetClient::RemoveCallbackTarget(INetCallbacks* target) {
    std::erase(targets_, target);
}

template <class F>
void NetClient::Notify(F&& call) {
    // A callback may register or unregister targets; one removed meanwhile is skipped.
    const std::vector<INetCallbacks*> snapshot = targets_;
    for (INetCallbacks* t : snapshot) {
        // The pointer is looked up in the live list before it is used, because the object behind a
        // removed one may be gone. Targets added during the callback are not in the snapshot and
        // wait for the next one.
        if (std::find(targets_.begin(), targets_.end(), t) == targets_.end()) continue;
        // One target's exception is logged here, so the remaining targets are still called.
        try {
            call(*t);
        } catch (const std::exception& e) {
            engine().log().Error(std::string("net: a network callback failed: ") + e.what());
        }
    }
}

void NetClient::BeginFrame() {
    // The pause is lifted before Service, so messages held during the load can be delivered in
    // this same frame.
    if (waitingForSceneLoad_ && !engine().scenes().HasPendingLoad()) {
        waitingForSceneLoad_ = false;
        session_.SetDispatchPaused(false);
    }
    // A timeout of 0 keeps the frame from waiting on the network. Views follow afterwards, so they
    // can use states that arrived in this call.
    session_.Service(0);
    const double now = Now();
    for (auto& [id, view] : views_) {
        if (view->synchronize && !view->IsMine()) view->Follow(now);
    }
}

void NetClient::EndFrame() {
    if (!InRoom()) return;
    const double now = Now();
    // A negative time, set on joining a room, lets the first frame send at once. After that the
    // gap is counted from the last send, so it is the interval rounded up to a whole frame.
    if (lastStateSend_ >= 0.0 && now - lastStateSend_ < NetworkView::kSendInterval) return;
    lastStateSend_ = now;
    for (auto& [id, view] : views_) {
        if (!view->synchronize || !view->IsMine() || !view->gameObject().activeInHierarchy())
            continue;
        NetState state;
        // Sample may decline, and then nothing is sent for that view this time.
        if (view->Sample(now, state)) session_.SendState(id, state);
    }
}

void NetClient::OnSceneUnload() {
    // Numbering starts over for each scene, so a reloaded scene hands out the same ids again.
    nextSceneViewId_ = NetIds::kFirstAutoSceneId;
}

void NetClient::OnConnectedToMaster() {
    Notify([](INetCallbacks& t) { t.OnConnectedToMaster(); });
}

void NetClient::OnDisconnected(const std::string& cause) {
    // Cleared before the targets are told, so spawned_ is already empty when their callbacks run;
    // OnLeftRoom keeps the same order.
    DestroyNetworkedObjects();
    Notify([&](INetCallbacks& t) { t.OnDisconnected(cause); });
}

void NetClient::OnJoinedLobby() {
    Notify([](INetCallbacks& t) { t.OnJoinedLobby(); });
}

void NetClient::OnLeftLobby() {
    Notify([](INetCallbacks& t) { t.OnLeftLobby(); });
}

void NetClient::OnJoinRandomFailed(const std::string& reason) {
    Notify([&](INetCallbacks& t) { t.OnJoinRandomFailed(reason); });
}

void NetClient::OnCreatedRoom() {
    Notify([](INetCallbacks& t) { t.OnCreatedRoom(); });
}

void NetClient::OnCreateRoomFailed(const std::string& reason) {
    Notify([&](INetCallbacks& t) { t.OnCreateRoomFailed(reason); });
}

void NetClient::OnJoinedRoom() {
    lastStateSend_ = -1.0;
    Notify([](INetCallbacks& t) { t.OnJoinedRoom(); });
    // Brings a player who joins late to the room's scene. A negative index is not followed, and
    // the index is read after the callbacks have run.
    const int roomScene = session_.RoomSceneIndex();
    if (autoSyncScene_ && roomScene >= 0 && roomScene != engine().scenes().ActiveSceneIndex())
        FollowSceneLoad(roomScene);
}

void NetClient::OnLeftRoom() {
    DestroyNetworkedObjects();
    Notify([](INetCallbacks& t) { t.OnLeftRoom(); });
}

void NetClient::OnPlayerEntered(std::int32_t actor) {
    Notify([&](INetCallbacks& t) { t.OnPlayerEnteredRoom(actor); });
}

void NetClient::OnPlayerLeft(std::int32_t actor) {
    Notify([&](INetCallbacks& t) { t.OnPlayerLeftRoom(actor); });
}

void NetClient::OnMasterSwitched(std::int32_t actor) {
    Notify([&](INetCallbacks& t) { t.OnMasterClientSwitched(actor); });
}

void NetClient::OnEvent(const NetEvent& event) {
    Notify([&](INetCallbacks& t) { t.OnEvent(event); });
}

void NetClient::OnRpc(std::int32_t sender, std::int32_t viewId, const std::string& name,
                      const NetPayload& args) {
    NetworkView* view = FindView(viewId);
    // The view may have been unregistered while the call was on its way, so a missing one is
    // logged and the call dropped.
    if (!view) {
        engine().log().Warning("net: remote call '" + name + "' for unknown view " +
                               std::to_string(viewId) + " dropped");
        return;
    }
    view->ReceiveRpc(sender, name, args);
}

void NetClient::OnSpawned(std::int32_t owner, std::int32_t viewId, const std::string& path,
                          const NetState& pose) {
    // A second copy under the same id would replace the first in spawned_, and the first could
    // then no longer be despawned.
    if (spawned_.count(viewId) || views_.count(viewId)) {
        engine().log().Warning("net: spawn of view " + std::to_string(viewId) +
                               " repeated; ignored");
        return;
    }
    SpawnCopy(path, owner, viewId, pose.position, pose.rotation);
}

void NetClient::OnDespawned(std::int32_t viewId) {
    const auto it = spawned_.find(viewId);
    // Unknown ids are ignored, as when the object was already destroyed on this device. Views
    // placed in a scene are not in spawned_, so they are not removed this way.
    if (it == spawned_.end()) return;
    if (it->second) engine().Destroy(it->second.get());
    spawned_.erase(it);
}

void NetClient::OnSceneLoad(std::int32_t, std::int32_t sceneIndex) {
    if (!autoSyncScene_) return;
    // A pending load is about to change the active scene, so a matching index counts only when
    // nothing is pending.
    if (engine().scenes().ActiveSceneIndex() == sceneIndex && !engine().scenes().HasPendingLoad())
        return;  // this device got there on its own
    FollowSceneLoad(sceneIndex);
}

void NetClient::OnState(std::int32_t sender, std::int32_t viewId, const NetState& state) {
    NetworkView* view = FindView(viewId);
    // A state counts only if it comes from the view's present owner. It is stamped with the local
    // clock on arrival, the same clock BeginFrame passes to Follow.
    if (view && view->OwnerActor() == sender) view->ReceiveState(state, Now());
}

}  // namespace rh
