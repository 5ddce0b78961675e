#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/NetPayload.h"
#include "platform/net/NetState.h"
#include "platform/net/NetTarget.h"

namespace rh {

// The first byte of every packet.
enum class MsgType : std::uint8_t {
    // client to server
    Hello = 1,
    JoinLobby,
    LeaveLobby,
    JoinRandom,
    CreateRoom,
    LeaveRoom,
    SetRoomFlags,
    RaiseEvent,
    Rpc,
    Spawn,
    Despawn,
    LoadScene,
    State,
    JoinTicket,  // joins the room a redirect reserved
    // server to client
    Welcome = 64,
    Rejected,
    LobbyJoined,
    LobbyLeft,
    JoinRandomFailed,
    CreateRoomFailed,
    RoomJoined,
    RoomLeft,
    PlayerEntered,
    PlayerLeft,
    MasterSwitched,
    RoomFlags,
    Event,
    RpcCall,
    Spawned,
    Despawned,
    SceneLoad,
    StateRelay,
    Redirect,  // the room a random join found lives on another server
};

// The fields a message type carries, in wire order.
enum class NetField : std::uint8_t {
    Actor,
    ViewId,
    Number,
    Master,
    Scene,
    Code,
    Target,
    Flags,
    Name,
    Version,
    Path,
    Reason,
    Payload,
    Actors,
    Position,
    Rotation,
    Velocity,
    AngularVelocity,
    Time,
    Address,
    Ticket,
    WebAddress,
};

// Every message of the protocol. Which fields are meaningful depends on the type; Schema()
// lists them, and Encode/Decode walk that list, so the two can never disagree.
struct NetMessage {
    // ENet channels: everything but motion is reliable and ordered; motion is unreliable and
    // sequenced so a late sample never overtakes a newer one.
    static constexpr std::uint8_t kReliableChannel = 0;
    static constexpr std::uint8_t kStateChannel = 1;
    static constexpr std::uint8_t kChannelCount = 2;

    static constexpr std::uint8_t kFlagOpen = 1;
    static constexpr std::uint8_t kFlagVisible = 2;
    static constexpr std::uint8_t kFlagCreated = 4;  // RoomJoined: this player made the room
    static constexpr std::uint8_t kKnownFlags = kFlagOpen | kFlagVisible | kFlagCreated;

    MsgType type = MsgType::Welcome;
    std::int32_t actor = 0;
    std::int32_t viewId = 0;
    std::int32_t number = 0;
    std::int32_t master = 0;
    std::int32_t scene = -1;
    std::uint8_t code = 0;
    NetTarget target = NetTarget::Others;
    std::uint8_t flags = 0;
    std::string name;
    std::string version;
    std::string path;
    std::string reason;
    std::string address;     // "host:port"
    std::string webAddress;  // "host:port" of the same server's WebSocket port; may be empty
    std::string ticket;      // a secret: never logged
    NetPayload payload;
    std::vector<std::int32_t> actors;
    NetState state;

    // Null when the type is unknown.
    static std::optional<std::span<const NetField>> Schema(MsgType type);
    static const char* TypeName(MsgType type);

    // Empty when a field breaks a wire limit (the decoder would reject it); `error` says which.
    std::vector<std::uint8_t> Encode(std::string* error = nullptr) const;

    // Rejects unknown types, short and long input, bad tags, out-of-range values and anything
    // past the limits; `error` then names the fault.
    static std::optional<NetMessage> Decode(const std::uint8_t* data, std::size_t size,
                                            std::string* error = nullptr);
};

}  // namespace rh
