/*
 * Schedules the object's removal once at start, so no per-frame countdown is needed.
 */
#include "track/DestroyOverTime.h"

#include "platform/core/Engine.h"

namespace rh {

void DestroyOverTime::Start() {
    engine().Destroy(&gameObject(), kLifetime);
}

}  // namespace rh
