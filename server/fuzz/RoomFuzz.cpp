// Feeds whole message sequences from several fake peers into the room server: connects,
// hellos, rooms created, joined and left, events, spawns, flags, scene loads, motion, tickets,
// raw bytes and disconnects, in any order. After every step no room may be over its size, no
// player in two rooms, and every room's master must be in it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/NetMessage.h"
#include "server/fuzz/RoomServerProbe.h"

namespace {

// Reads the input a byte at a time; zeros once it runs out.
class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t Small() { return static_cast<std::int8_t>(Byte()); }
    // View ids near the ones the server hands out (owner x 100,000 + a counter).
    std::int32_t ViewId() { return (Byte() % 4) * 100000 + Byte() % 8; }
    const std::uint8_t* Take(std::size_t n, std::size_t& got) {
        got = std::min(n, size_ - std::min(at_, size_));
        const std::uint8_t* p = data_ + std::min(at_, size_);
        at_ += got;
        return p;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

rh::NetMessage Make(rh::MsgType type) {
    rh::NetMessage m;
    m.type = type;
    return m;
}

// One client message, shaped by the next bytes.
rh::NetMessage Message(int kind, Cursor& in) {
    using rh::MsgType;
    switch (kind) {
        case 0: {
            rh::NetMessage m = Make(MsgType::Hello);
            m.name = "Roadhop";
            m.version = in.Byte() < 16 ? "0" : "1";
            return m;
        }
        case 1: {
            rh::NetMessage m = Make(MsgType::CreateRoom);
            m.name = in.Byte() % 2 ? "" : "room " + std::to_string(in.Byte() % 3);
            m.number = in.Small() % 6;
            m.flags = in.Byte();
            return m;
        }
        case 2:
            return Make(MsgType::JoinRandom);
        case 3:
            return Make(MsgType::LeaveRoom);
        case 4: {
            rh::NetMessage m = Make(MsgType::RaiseEvent);
            m.code = in.Byte();
            m.target = in.Byte() % 2 ? rh::NetTarget::All : rh::NetTarget::Others;
            for (int i = in.Byte() % 3; i > 0; --i) m.payload.push_back(in.Small());
            return m;
        }
        case 5: {
            rh::NetMessage m = Make(MsgType::Spawn);
            m.path = in.Byte() % 4 ? "Cars/Online/1" : "";
            m.viewId = in.ViewId();
            return m;
        }
        case 6: {
            rh::NetMessage m = Make(MsgType::Despawn);
            m.viewId = in.ViewId();
            return m;
        }
        case 7: {
            rh::NetMessage m = Make(MsgType::SetRoomFlags);
            m.flags = in.Byte();
            return m;
        }
        case 8: {
            rh::NetMessage m = Make(MsgType::LoadScene);
            m.scene = in.Small();
            return m;
        }
        case 9: {
            rh::NetMessage m = Make(MsgType::State);
            m.viewId = in.ViewId();
            m.state.time = static_cast<float>(in.Byte());
            return m;
        }
        case 10: {
            rh::NetMessage m = Make(MsgType::Rpc);
            m.viewId = in.ViewId();
            m.name = in.Byte() % 2 ? "ChangeColor" : "";
            m.target = in.Byte() % 2 ? rh::NetTarget::All : rh::NetTarget::Others;
            return m;
        }
        case 11: {
            rh::NetMessage m = Make(MsgType::JoinTicket);
            m.ticket = std::string(in.Byte() % 40, 'a');
            return m;
        }
        case 12:
            return Make(MsgType::JoinLobby);
        default:
            return Make(MsgType::LeaveLobby);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rh::RoomServerProbe probe;
    if (!probe.started()) std::abort();
    Cursor in(data, size);
    while (!in.done()) {
        const std::uint8_t op = in.Byte();
        const int peer = op % rh::RoomServerProbe::kPeers;
        const int kind = (op / rh::RoomServerProbe::kPeers) % 17;
        if (kind == 14) {
            probe.Connect(peer);
        } else if (kind == 15) {
            probe.Disconnect(peer);
        } else if (kind == 16) {
            std::size_t got = 0;
            const std::uint8_t* bytes = in.Take(in.Byte() % 64, got);
            probe.SendBytes(peer, bytes, got);
        } else {
            probe.Send(peer, Message(kind, in));
        }
        if (op % 8 == 0) probe.Flush();
        const std::string broken = probe.BrokenRule();
        if (!broken.empty()) {
            std::fprintf(stderr, "room rule broken: %s\n", broken.c_str());
            std::abort();
        }
    }
    return 0;
}
