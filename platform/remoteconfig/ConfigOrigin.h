#pragma once

namespace rh {

// Where a configuration answer came from: fetched now, the last good answer kept on disk, or
// nothing at all (every key reads its default).
enum class ConfigOrigin { Default, Cached, Remote };

const char* ConfigOriginName(ConfigOrigin origin);

}  // namespace rh
