/*
 * Turns a NetMessage into packet bytes and back. Both directions ask Schema for the ordered field
 * list of the message type and handle one field at a time, so a packet is one type byte followed
 * by those fields with no tags between them. Encode runs CheckField over every listed field before
 * WriteField writes any, then tests the total size. Decode runs ReadField over the same list, lets
 * the reader hold the first failure, and insists that the input is used up exactly. Neither
 * direction keeps state between calls.
 */
#include "platform/net/NetMessage.h"

#include <array>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/net/WireLimits.h"
#include "platform/net/WireReader.h"
#include "platform/net/WireWriter.h"

namespace rh {
namespace {

using F = NetField;

// The order inside each array is the byte order on the wire, so moving or adding an entry changes
// the protocol and both ends must change together. The arrays live for the whole program, which
// keeps the spans returned by Schema valid.
constexpr std::array<NetField, 2> kHello{F::Name, F::Version};
constexpr std::array<NetField, 2> kCreateRoom{F::Number, F::Flags};
constexpr std::array<NetField, 1> kFlagsOnly{F::Flags};
constexpr std::array<NetField, 3> kRaiseEvent{F::Code, F::Target, F::Payload};
constexpr std::array<NetField, 4> kRpc{F::ViewId, F::Target, F::Name, F::Payload};
constexpr std::array<NetField, 4> kSpawn{F::ViewId, F::Path, F::Position, F::Rotation};
constexpr std::array<NetField, 1> kViewOnly{F::ViewId};
// Number is a general slot whose meaning depends on the message type: the same member serves
// CreateRoom, LoadScene, SceneLoad and RoomJoined.
constexpr std::array<NetField, 1> kNumberOnly{F::Number};
constexpr std::array<NetField, 6> kState{F::ViewId,   F::Time,     F::Position,
                                         F::Rotation, F::Velocity, F::AngularVelocity};
constexpr std::array<NetField, 1> kReasonOnly{F::Reason};
constexpr std::array<NetField, 7> kRoomJoined{F::Name,  F::Actor, F::Master, F::Number,
                                              F::Flags, F::Scene, F::Actors};
constexpr std::array<NetField, 1> kActorOnly{F::Actor};
constexpr std::array<NetField, 3> kEvent{F::Actor, F::Code, F::Payload};
constexpr std::array<NetField, 4> kRpcCall{F::Actor, F::ViewId, F::Name, F::Payload};
constexpr std::array<NetField, 5> kSpawned{F::Actor, F::ViewId, F::Path, F::Position, F::Rotation};
constexpr std::array<NetField, 2> kSceneLoad{F::Actor, F::Number};
// The layout of kState with the actor put in front. The two lists should change together.
constexpr std::array<NetField, 7> kStateRelay{
    F::Actor, F::ViewId, F::Time, F::Position, F::Rotation, F::Velocity, F::AngularVelocity};
constexpr std::array<NetField, 1> kTicketOnly{F::Ticket};
constexpr std::array<NetField, 3> kRedirect{F::Address, F::Ticket, F::WebAddress};
// An empty list marks a known message that is only its type byte. Schema keeps this apart from
// nullopt, which marks an unknown type.
constexpr std::span<const NetField> kNone{};

// Shared by the reading and the checking side, so both apply one range. The finite test is needed
// on its own: a NaN compares false with the limit and would otherwise pass. A component exactly at
// the limit is accepted.
bool FiniteBounded(const glm::vec3& v) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > WireLimits::kMaxCoordinate) return false;
    }
    return true;
}

// A rotation must be close enough to unit length that normalising it is meaningful.
bool UsableRotation(const glm::quat& q) {
    // This is the squared length, so the bounds 0.25 and 4 stand for lengths between 0.5 and 2,
    // both ends excluded. For example (0, 0, 0, 0.6) gives 0.36 and passes, while (0, 0, 0, 0.5)
    // gives 0.25 and is refused, as is an all-zero quaternion.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::isfinite(n) && n > 0.25f && n < 4.0f;
}

bool ReadVec3(WireReader& r, glm::vec3& out) {
    // Reads into a local first, so the message keeps its previous vector when the input is short
    // or a component is out of range.
    glm::vec3 v;
    if (!r.F32(v.x) || !r.F32(v.y) || !r.F32(v.z)) return false;
    if (!FiniteBounded(v)) return r.Fail("vector out of range");
    out = v;
    return true;
}

bool ReadRotation(WireReader& r, glm::quat& out) {
    glm::quat q;
    if (!r.F32(q.x) || !r.F32(q.y) || !r.F32(q.z) || !r.F32(q.w)) return false;
    if (!UsableRotation(q)) return r.Fail("rotation not a unit quaternion");
    // Normalising happens on this side only, since WriteField sends the components as they are. A
    // received (0, 0, 0, 1.5) has squared length 2.25, is accepted and becomes (0, 0, 0, 1), so
    // decoded rotations can be used as unit quaternions up to rounding.
    out = glm::normalize(q);
    return true;
}

bool ReadActors(WireReader& r, std::vector<std::int32_t>& out) {
    std::uint8_t count = 0;
    if (!r.U8(count)) return false;
    // The count is tested before the vector is sized by it, so the packet can't ask for more than
    // kMaxActors entries. A count of zero is valid and gives an empty list.
    if (count > WireLimits::kMaxActors) return r.Fail("too many actors");
    std::vector<std::int32_t> actors(count);
    for (auto& a : actors) {
        if (!r.I32(a)) return false;
    }
    out = std::move(actors);
    return true;
}

// Reads one field into its slot in the message. A false return ends the decoding, with the reason
// left in the reader. Ids, scene numbers and times get no range test here, so whoever handles the
// message must check that they make sense.
bool ReadField(WireReader& r, NetField field, NetMessage& m) {
    std::uint8_t byte = 0;
    switch (field) {
        case F::Actor:
            return r.I32(m.actor);
        case F::ViewId:
            return r.I32(m.viewId);
        case F::Number:
            return r.I32(m.number);
        case F::Master:
            return r.I32(m.master);
        case F::Scene:
            return r.I32(m.scene);
        case F::Time:
            return r.I32(m.state.time);
        case F::Code:
            return r.U8(m.code);
        case F::Target:
            if (!r.U8(byte)) return false;
            // Tests the byte before the cast, so a decoded target is never above All. A target
            // added after All in the enum would be refused here until this bound moves.
            if (byte > static_cast<std::uint8_t>(NetTarget::All)) return r.Fail("unknown target");
            m.target = static_cast<NetTarget>(byte);
            return true;
        case F::Flags:
            if (!r.U8(m.flags)) return false;
            // The known flags 1, 2 and 4 make the mask 7: a value of 5 passes and 8 is refused.
            // The member is already set by then, which does no harm because Decode drops the whole
            // message on failure.
            if (m.flags & ~NetMessage::kKnownFlags) return r.Fail("unknown flag bits");
            return true;
        case F::Name:
            return r.String(m.name, WireLimits::kMaxNameBytes);
        case F::Version:
            return r.String(m.version, WireLimits::kMaxNameBytes);
        case F::Path:
            return r.String(m.path, WireLimits::kMaxPathBytes);
        case F::Reason:
            return r.String(m.reason, WireLimits::kMaxStringBytes);
        case F::Address:
            return r.String(m.address, WireLimits::kMaxNameBytes);
        case F::WebAddress:
            return r.String(m.webAddress, WireLimits::kMaxNameBytes);
        case F::Ticket:
            return r.String(m.ticket, WireLimits::kMaxNameBytes);
        case F::Payload:
            return r.Payload(m.payload);
        case F::Actors:
            return ReadActors(r, m.actors);
        case F::Position:
            return ReadVec3(r, m.state.position);
        case F::Rotation:
            return ReadRotation(r, m.state.rotation);
        case F::Velocity:
            return ReadVec3(r, m.state.velocity);
        case F::AngularVelocity:
            return ReadVec3(r, m.state.angularVelocity);
    }
    // Reached only for a value with no case above, as each case returns by itself.
    return r.Fail("unknown field");
}

// The check functions return null when the value is fine and otherwise a string literal, so nobody
// has to free the reason. A string of exactly the limit passes.
const char* CheckString(const std::string& s, std::size_t limit) {
    return s.size() > limit ? "string too long" : nullptr;
}

const char* CheckPayload(const NetPayload& payload) {
    if (payload.size() > WireLimits::kMaxPayloadValues) return "too many payload values";
    for (const NetValue& v : payload) {
        // Only string values have a variable length to limit; for the other value types get_if
        // gives null and the loop moves on.
        const auto* s = std::get_if<std::string>(&v);
        if (s && s->size() > WireLimits::kMaxStringBytes) return "payload string too long";
    }
    return nullptr;
}

// Mirrors ReadField's checks so Encode never produces a packet Decode would refuse.
const char* CheckField(NetField field, const NetMessage& m) {
    switch (field) {
        case F::Flags:
            return (m.flags & ~NetMessage::kKnownFlags) ? "unknown flag bits" : nullptr;
        case F::Name:
            return CheckString(m.name, WireLimits::kMaxNameBytes);
        case F::Version:
            return CheckString(m.version, WireLimits::kMaxNameBytes);
        case F::Path:
            return CheckString(m.path, WireLimits::kMaxPathBytes);
        case F::Reason:
            return CheckString(m.reason, WireLimits::kMaxStringBytes);
        case F::Address:
            return CheckString(m.address, WireLimits::kMaxNameBytes);
        case F::WebAddress:
            return CheckString(m.webAddress, WireLimits::kMaxNameBytes);
        case F::Ticket:
            return CheckString(m.ticket, WireLimits::kMaxNameBytes);
        case F::Payload:
            return CheckPayload(m.payload);
        case F::Actors:
            return m.actors.size() > WireLimits::kMaxActors ? "too many actors" : nullptr;
        case F::Position:
            return FiniteBounded(m.state.position) ? nullptr : "position out of range";
        case F::Velocity:
            return FiniteBounded(m.state.velocity) ? nullptr : "velocity out of range";
        case F::AngularVelocity:
            return FiniteBounded(m.state.angularVelocity) ? nullptr
                                                          : "angular velocity out of range";
        case F::Rotation:
            return UsableRotation(m.state.rotation) ? nullptr : "bad rotation";
        // Passes fields without a test of their own, such as ids, time and code. A new field that
        // gets a limit in ReadField needs a case above, because here it would go through silently.
        default:
            return nullptr;
    }
}

void WriteVec3(WireWriter& w, const glm::vec3& v) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}

// Writes one field with no checks, relying on CheckField having accepted it first. Type and order
// of the values in each case must match ReadField, since the packet holds nothing that would
// reveal a mismatch.
void WriteField(WireWriter& w, NetField field, const NetMessage& m) {
    switch (field) {
        case F::Actor:
            w.I32(m.actor);
            break;
        case F::ViewId:
            w.I32(m.viewId);
            break;
        case F::Number:
            w.I32(m.number);
            break;
        case F::Master:
            w.I32(m.master);
            break;
        case F::Scene:
            w.I32(m.scene);
            break;
        case F::Time:
            w.I32(m.state.time);
            break;
        case F::Code:
            w.U8(m.code);
            break;
        case F::Target:
            w.U8(static_cast<std::uint8_t>(m.target));
            break;
        case F::Flags:
            w.U8(m.flags);
            break;
        case F::Name:
            w.String(m.name);
            break;
        case F::Version:
            w.String(m.version);
            break;
        case F::Path:
            w.String(m.path);
            break;
        case F::Reason:
            w.String(m.reason);
            break;
        case F::Address:
            w.String(m.address);
            break;
        case F::WebAddress:
            w.String(m.webAddress);
            break;
        case F::Ticket:
            w.String(m.ticket);
            break;
        case F::Payload:
            w.Payload(m.payload);
            break;
        case F::Actors:
            // The count travels in one byte, so kMaxActors must stay at 255 or below. A list of
            // 256 would be announced as 0 and its ids would be left over as trailing bytes.
            w.U8(static_cast<std::uint8_t>(m.actors.size()));
            for (std::int32_t a : m.actors) w.I32(a);
            break;
        case F::Position:
            WriteVec3(w, m.state.position);
            break;
        case F::Rotation:
            // Components are written by name as x, y, z, w, the order ReadRotation expects, so the
            // wire does not depend on how glm lays out a quaternion in memory.
            w.F32(m.state.rotation.x);
            w.F32(m.state.rotation.y);
            w.F32(m.state.rotation.z);
            w.F32(m.state.rotation.w);
            break;
        case F::Velocity:
            WriteVec3(w, m.state.velocity);
            break;
        case F::AngularVelocity:
            WriteVec3(w, m.state.angularVelocity);
            break;
    }
}

void SetError(std::string* error, std::string text) {
    // Callers may pass null when they don't need the reason. The string is written only on
    // failure, so success must be judged by the return value, not by an empty error.
    if (error) *error = std::move(text);
}

}  // namespace

// Also serves as the validity test for a type byte off the wire: 14 is JoinTicket, while 15 falls
// in the gap before Welcome at 64 and gives nullopt. A new message type can be neither sent nor
// received until it has a case here.
std::optional<std::span<const NetField>> NetMessage::Schema(MsgType type) {
    switch (type) {
        case MsgType::Hello:
            return kHello;
        case MsgType::JoinLobby:
        case MsgType::LeaveLobby:
        case MsgType::JoinRandom:
        case MsgType::LeaveRoom:
        case MsgType::Welcome:
        case MsgType::LobbyJoined:
        case MsgType::LobbyLeft:
        case MsgType::RoomLeft:
            return kNone;
        case MsgType::CreateRoom:
            return kCreateRoom;
        case MsgType::SetRoomFlags:
        case MsgType::RoomFlags:
            return kFlagsOnly;
        case MsgType::RaiseEvent:
            return kRaiseEvent;
        case MsgType::Rpc:
            return kRpc;
        case MsgType::Spawn:
            return kSpawn;
        case MsgType::Despawn:
        case MsgType::Despawned:
            return kViewOnly;
        case MsgType::LoadScene:
            return kNumberOnly;
        case MsgType::State:
            return kState;
        case MsgType::Rejected:
        case MsgType::JoinRandomFailed:
        case MsgType::CreateRoomFailed:
            return kReasonOnly;
        case MsgType::RoomJoined:
            return kRoomJoined;
        case MsgType::PlayerEntered:
        case MsgType::PlayerLeft:
        case MsgType::MasterSwitched:
            return kActorOnly;
        case MsgType::Event:
            return kEvent;
        case MsgType::RpcCall:
            return kRpcCall;
        case MsgType::Spawned:
            return kSpawned;
        case MsgType::SceneLoad:
            return kSceneLoad;
        case MsgType::StateRelay:
            return kStateRelay;
        case MsgType::JoinTicket:
            return kTicketOnly;
        case MsgType::Redirect:
            return kRedirect;
    }
    return std::nullopt;
}

// Never returns null, so Encode and Decode can build error texts from it directly.
const char* NetMessage::TypeName(MsgType type) {
    switch (type) {
        case MsgType::Hello:
            return "Hello";
        case MsgType::JoinLobby:
            return "JoinLobby";
        case MsgType::LeaveLobby:
            return "LeaveLobby";
        case MsgType::JoinRandom:
            return "JoinRandom";
        case MsgType::CreateRoom:
            return "CreateRoom";
        case MsgType::LeaveRoom:
            return "LeaveRoom";
        case MsgType::SetRoomFlags:
            return "SetRoomFlags";
        case MsgType::RaiseEvent:
            return "RaiseEvent";
        case MsgType::Rpc:
            return "Rpc";
        case MsgType::Spawn:
            return "Spawn";
        case MsgType::Despawn:
            return "Despawn";
        case MsgType::LoadScene:
            return "LoadScene";
        case MsgType::State:
            return "State";
        case MsgType::Welcome:
            return "Welcome";
        case MsgType::Rejected:
            return "Rejected";
        case MsgType::LobbyJoined:
            return "LobbyJoined";
        case MsgType::LobbyLeft:
            return "LobbyLeft";
        case MsgType::JoinRandomFailed:
            return "JoinRandomFailed";
        case MsgType::CreateRoomFailed:
            return "CreateRoomFailed";
        case MsgType::RoomJoined:
            return "RoomJoined";
        case MsgType::RoomLeft:
            return "RoomLeft";
        case MsgType::PlayerEntered:
            return "PlayerEntered";
        case MsgType::PlayerLeft:
            return "PlayerLeft";
        case MsgType::MasterSwitched:
            return "MasterSwitched";
        case MsgType::RoomFlags:
            return "RoomFlags";
        case MsgType::Event:
            return "Event";
        case MsgType::RpcCall:
            return "RpcCall";
        case MsgType::Spawned:
            return "Spawned";
        case MsgType::Despawned:
            return "Despawned";
        case MsgType::SceneLoad:
            return "SceneLoad";
        case MsgType::StateRelay:
            return "StateRelay";
        case MsgType::JoinTicket:
            return "JoinTicket";
        case MsgType::Redirect:
            return "Redirect";
    }
    return "unknown";
}

// An empty result means failure without ambiguity, because a valid packet holds at least its type
// byte: LeaveRoom, for instance, encodes to the single byte 6.
std::vector<std::uint8_t> NetMessage::Encode(std::string* error) const {
    const auto schema = Schema(type);
    if (!schema) {
        SetError(error, "unknown message type");
        return {};
    }
    // The first field that fails ends the call and is reported with the type, as in "Rpc: string
    // too long".
    for (NetField field : *schema) {
        if (const char* why = CheckField(field, *this)) {
            SetError(error, std::string(TypeName(type)) + ": " + why);
            return {};
        }
    }
    WireWriter w;
    w.U8(static_cast<std::uint8_t>(type));
    for (NetField field : *schema) WriteField(w, field, *this);
    // Fields that each keep their own limit can still add up to more than a packet may hold, so
    // the total is tested once everything is written.
    if (w.bytes().size() > WireLimits::kMaxPacketBytes) {
        SetError(error, std::string(TypeName(type)) + ": packet too large");
        return {};
    }
    return w.Take();
}

// Returns a message only when the type is known, each field reads well and no bytes remain. The
// byte 6 alone is a LeaveRoom; 6 followed by 0 is refused.
std::optional<NetMessage> NetMessage::Decode(const std::uint8_t* data, std::size_t size,
                                             std::string* error) {
    if (size > WireLimits::kMaxPacketBytes) {
        SetError(error, "packet too large (" + std::to_string(size) + " bytes)");
        return std::nullopt;
    }
    WireReader r(data, size);
    std::uint8_t typeByte = 0;
    if (!r.U8(typeByte)) {
        SetError(error, "empty packet");
        return std::nullopt;
    }
    NetMessage m;
    // The enum has a fixed underlying type, so casting any byte is well defined, and Schema then
    // decides whether it names a message. Members outside the schema keep their defaults, such as
    // -1 for scene.
    m.type = static_cast<MsgType>(typeByte);
    const auto schema = Schema(m.type);
    if (!schema) {
        SetError(error, "unknown message type " + std::to_string(typeByte));
        return std::nullopt;
    }
    for (NetField field : *schema) {
        // Leaving the loop is enough, as the test of r.ok() below picks up the failure. This needs
        // a failed read to leave the reader not ok.
        if (!ReadField(r, field, m)) break;
    }
    // Testing ok first keeps the original reason: after a failed field, unread bytes are expected
    // and say nothing new.
    if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
    if (!r.ok()) {
        SetError(error, std::string(TypeName(m.type)) + ": " + r.error());
        return std::nullopt;
    }
    return m;
}

}  // namespace rh
