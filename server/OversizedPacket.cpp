/*
 * Walks the commands packed in one raw ENet datagram and returns the announced size of the first
 * packet that is over the limit. Each step checks that the command's fixed part lies inside the
 * datagram, reads it, then skips that part and the data behind it. Malformed or unknown input ends
 * the walk with 0.
 */
#include "server/OversizedPacket.h"

#include <enet/enet.h>

#include <cstring>

namespace rh {

namespace {

constexpr std::uint16_t kCompressed = ENET_PROTOCOL_HEADER_FLAG_COMPRESSED;
constexpr std::uint16_t kSentTime = ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;

// Copied out byte by byte because a command may start at an odd address in the datagram.
std::uint16_t Read16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return ENET_NET_TO_HOST_16(v);
}
std::uint32_t Read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return ENET_NET_TO_HOST_32(v);
}

// Bytes of data that follow a command of this kind, read from its own header.
std::size_t TrailingData(std::uint8_t kind, const std::uint8_t* command) {
    switch (kind) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            return Read16(command + offsetof(ENetProtocolSendReliable, dataLength));
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            return Read16(command + offsetof(ENetProtocolSendUnreliable, dataLength));
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            return Read16(command + offsetof(ENetProtocolSendUnsequenced, dataLength));
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            return Read16(command + offsetof(ENetProtocolSendFragment, dataLength));
        default:
            return 0;
    }
}

}  // namespace

std::uint32_t OversizedPacket::Find(const std::uint8_t* datagram, std::size_t length,
                                    std::uint32_t limit) {
    if (length < 2) return 0;
    const std::uint16_t peerId = Read16(datagram);
    if (peerId & kCompressed) return 0;  // our hosts take no compressed datagrams
    // The peer id takes two bytes; the sent time follows it only when its flag is set.
    std::size_t at = (peerId & kSentTime) ? sizeof(ENetProtocolHeader) : 2;
    while (at + sizeof(ENetProtocolCommandHeader) <= length) {
        const std::uint8_t* command = datagram + at;
        const std::uint8_t kind = command[0] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = enet_protocol_command_size(kind);
        // This check lets the field reads below, and those in TrailingData, stay within the
        // datagram.
        if (size == 0 || at + size > length) return 0;
        if ((kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
             kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT) &&
            Read32(command + offsetof(ENetProtocolSendFragment, fragmentNumber)) == 0) {
            const std::uint32_t total =
                Read32(command + offsetof(ENetProtocolSendFragment, totalLength));
            if (total > limit) return total;
        }
        // A 24-byte fragment command at 4 with 1000 bytes of data puts the next command at 1028. A
        // length that runs past the end just stops the loop.
        at += size + TrailingData(kind, command);
    }
    return 0;
}

}  // namespace rh
