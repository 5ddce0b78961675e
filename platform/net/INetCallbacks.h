#pragma once

#include <cstdint>
#include <string>

#include "platform/net/NetEvent.h"

namespace rh {

// The network callbacks a behaviour can take. It registers with NetClient::AddCallbackTarget
// while enabled (NetBehaviour does this) and is called on the main thread, in arrival order.
class INetCallbacks {
public:
    virtual ~INetCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnDisconnected(const std::string& /*cause*/) {}
    virtual void OnJoinRandomFailed(const std::string& /*reason*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(const std::string& /*reason*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(std::int32_t /*actor*/) {}
    virtual void OnPlayerLeftRoom(std::int32_t /*actor*/) {}
    virtual void OnMasterClientSwitched(std::int32_t /*newMaster*/) {}
    virtual void OnEvent(const NetEvent& /*event*/) {}
};

}  // namespace rh
