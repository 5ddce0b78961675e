#pragma once
#include <cstddef>
#include <cstdint>

namespace rh {

// Finds, in one ENet datagram as it arrived, the start of a packet larger than the host
// takes. ENet refuses such a packet fragment by fragment without a word; this lets the
// server say who sent it. Only the first fragment is reported, so one packet is one note.
class OversizedPacket {
public:
    // The announced size of the first oversized packet begun in the datagram, or 0.
    static std::uint32_t Find(const std::uint8_t* datagram, std::size_t length,
                              std::uint32_t limit);
};

}  // namespace rh
