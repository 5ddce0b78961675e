#pragma once

#include <cstdint>
#include <string>

#include "platform/net/NetEvent.h"
#include "platform/net/NetPayload.h"
#include "platform/net/NetState.h"

namespace rh {

// What a NetSession reports, on the thread that calls Service. The session's own state (room,
// players, master) is already updated when a callback runs.
class INetSessionHandler {
public:
    virtual ~INetSessionHandler() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(const std::string& /*cause*/) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnJoinRandomFailed(const std::string& /*reason*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(const std::string& /*reason*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEntered(std::int32_t /*actor*/) {}
    virtual void OnPlayerLeft(std::int32_t /*actor*/) {}
    virtual void OnMasterSwitched(std::int32_t /*newMaster*/) {}
    virtual void OnEvent(const NetEvent& /*event*/) {}
    virtual void OnRpc(std::int32_t /*sender*/, std::int32_t /*viewId*/,
                       const std::string& /*name*/, const NetPayload& /*args*/) {}
    virtual void OnSpawned(std::int32_t /*owner*/, std::int32_t /*viewId*/,
                           const std::string& /*path*/, const NetState& /*pose*/) {}
    virtual void OnDespawned(std::int32_t /*viewId*/) {}
    virtual void OnSceneLoad(std::int32_t /*sender*/, std::int32_t /*sceneIndex*/) {}
    virtual void OnState(std::int32_t /*sender*/, std::int32_t /*viewId*/,
                         const NetState& /*state*/) {}
};

}  // namespace rh
