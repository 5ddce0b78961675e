#pragma once
#include "platform/core/Event.h"

namespace rh {

// What a rotator needs of the online match: the race start it waits for before it turns. The
// match's event hub implements it, so the track knows nothing else of the online side.
class IRotatorEvents {
public:
    virtual ~IRotatorEvents() = default;
    virtual Event<>& RaceStart() = 0;
};

}  // namespace rh
