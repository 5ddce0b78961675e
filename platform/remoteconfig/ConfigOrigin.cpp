/*
 * Maps a configuration origin to a fixed lowercase word; a value outside the enum also reads
 * "default".
 */
#include "platform/remoteconfig/ConfigOrigin.h"

namespace rh {

const char* ConfigOriginName(ConfigOrigin origin) {
    switch (origin) {
        case ConfigOrigin::Remote:
            return "remote";
        case ConfigOrigin::Cached:
            return "cached";
        case ConfigOrigin::Default:
            break;
    }
    return "default";
}

}  // namespace rh
