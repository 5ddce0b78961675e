// Writes the packet fuzz target's seed corpus: one message at or past each limit the server
// enforces, so the fuzzer starts from the edges.
//
//   roadhop_fuzz_seeds DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/NetIds.h"
#include "platform/net/NetMessage.h"
#include "platform/net/WireLimits.h"

namespace {

rh::NetMessage Message(rh::MsgType type) {
    rh::NetMessage m;
    m.type = type;
    return m;
}

// A room event padded with strings until it is exactly `bytes` long (or as near as strings go).
std::vector<std::uint8_t> EventOf(std::size_t bytes) {
    rh::NetMessage m = Message(rh::MsgType::RaiseEvent);
    m.code = 1;
    std::vector<std::uint8_t> out = m.Encode();
    while (out.size() < bytes && m.payload.size() < rh::WireLimits::kMaxPayloadValues) {
        const std::size_t room = bytes - out.size();
        m.payload.push_back(std::string(std::min(room, rh::WireLimits::kMaxStringBytes), 'p'));
        auto next = m.Encode();
        while (next.empty() || next.size() > bytes) {  // the string's own header overshot
            auto& s = std::get<std::string>(m.payload.back());
            if (s.empty()) break;
            s.pop_back();
            next = m.Encode();
        }
        out = next;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: roadhop_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };

    // The transport's packet limit: the largest message, and one byte more.
    auto largest = EventOf(rh::WireLimits::kMaxPacketBytes);
    write("packet-at-limit", largest);
    largest.push_back(0);
    write("packet-over-limit", largest);

    // What the per-address limits count: connections (hello), rooms and joins.
    rh::NetMessage hello = Message(rh::MsgType::Hello);
    hello.name = std::string(rh::WireLimits::kMaxNameBytes, 'n');
    hello.version = "1";
    write("hello-longest-name", hello.Encode());
    rh::NetMessage create = Message(rh::MsgType::CreateRoom);
    create.number = 255;
    create.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
    write("create-room", create.Encode());
    write("join-random", Message(rh::MsgType::JoinRandom).Encode());
    // A redirect's ticket, and the redirect itself, with the longest address and ticket.
    rh::NetMessage ticket = Message(rh::MsgType::JoinTicket);
    ticket.ticket = std::string(rh::WireLimits::kMaxNameBytes, 'f');
    write("join-ticket-longest", ticket.Encode());
    rh::NetMessage redirect = Message(rh::MsgType::Redirect);
    redirect.address = std::string(rh::WireLimits::kMaxNameBytes, '9');
    redirect.ticket = std::string(rh::WireLimits::kMaxNameBytes, 'f');
    redirect.webAddress = std::string(rh::WireLimits::kMaxNameBytes, '8');
    write("redirect-longest", redirect.Encode());
    write("leave-room", Message(rh::MsgType::LeaveRoom).Encode());

    // Actor numbers wrap round: the last actor's last view id, spawned and moved.
    constexpr std::int32_t kLastView = rh::NetIds::kMaxActorNumber * rh::NetIds::kViewIdsPerActor +
                                       rh::NetIds::kViewIdsPerActor - 1;
    rh::NetMessage spawn = Message(rh::MsgType::Spawn);
    spawn.viewId = kLastView;
    spawn.path = std::string(rh::WireLimits::kMaxPathBytes, 'c');
    write("spawn-last-view-id", spawn.Encode());
    rh::NetMessage state = Message(rh::MsgType::State);
    state.viewId = kLastView;
    state.state.position = {rh::WireLimits::kMaxCoordinate, 0.0f, -rh::WireLimits::kMaxCoordinate};
    write("state-last-view-id", state.Encode());
    rh::NetMessage joined = Message(rh::MsgType::RoomJoined);
    joined.actor = rh::NetIds::kMaxActorNumber;
    joined.actors = {1, rh::NetIds::kMaxActorNumber};
    write("room-joined-last-actor", joined.Encode());
    return 0;
}
