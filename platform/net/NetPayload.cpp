/*
 * Bounds are tested before std::get_if looks at the element, so a short payload or a value of the
 * other type gives false instead of an exception.
 */
#include "platform/net/NetPayload.h"

namespace rh {

bool PayloadInt(const NetPayload& payload, std::size_t index, std::int32_t& out) {
    if (index >= payload.size()) return false;
    const auto* value = std::get_if<std::int32_t>(&payload[index]);
    if (!value) return false;
    out = *value;
    return true;
}

bool PayloadString(const NetPayload& payload, std::size_t index, std::string& out) {
    if (index >= payload.size()) return false;
    const auto* value = std::get_if<std::string>(&payload[index]);
    if (!value) return false;
    out = *value;
    return true;
}

}  // namespace rh
