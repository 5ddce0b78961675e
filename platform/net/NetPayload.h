#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rh {

// One element of an event or remote-call payload.
using NetValue = std::variant<std::int32_t, std::string>;

// The ordered array of values carried by events and remote calls. The readers fail (and leave
// the output alone) when the element is missing or of the other type, so handlers can read
// everything they need before they change anything.
using NetPayload = std::vector<NetValue>;

bool PayloadInt(const NetPayload& payload, std::size_t index, std::int32_t& out);
bool PayloadString(const NetPayload& payload, std::size_t index, std::string& out);

}  // namespace rh
