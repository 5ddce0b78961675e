// Feeds arbitrary bytes to the packet decoder. Whatever decodes must encode again and decode to
// the same message, so the two halves of the wire format cannot drift apart.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/net/NetMessage.h"

namespace {

// Rotations are normalised on decoding, so a second trip may move their last bits.
bool SameRotation(const glm::quat& a, const glm::quat& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f &&
           std::fabs(a.z - b.z) < 1e-6f && std::fabs(a.w - b.w) < 1e-6f;
}

bool Same(const rh::NetMessage& a, const rh::NetMessage& b) {
    return a.type == b.type && a.actor == b.actor && a.viewId == b.viewId && a.number == b.number &&
           a.master == b.master && a.scene == b.scene && a.code == b.code && a.target == b.target &&
           a.flags == b.flags && a.name == b.name && a.version == b.version && a.path == b.path &&
           a.reason == b.reason && a.payload == b.payload && a.actors == b.actors &&
           a.state.time == b.state.time && a.state.position == b.state.position &&
           a.state.velocity == b.state.velocity &&
           a.state.angularVelocity == b.state.angularVelocity &&
           SameRotation(a.state.rotation, b.state.rotation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = rh::NetMessage::Decode(data, size);
    if (!message) return 0;
    const auto bytes = message->Encode();
    if (bytes.empty()) std::abort();  // decoded, yet refused by the encoder
    const auto again = rh::NetMessage::Decode(bytes.data(), bytes.size());
    if (!again || !Same(*message, *again)) std::abort();
    return 0;
}
