#pragma once
#include <string>
#include <utility>

#include "platform/ads/AdvertReply.h"

namespace rh {

// One advert being shown: its unit and the way back to whoever asked. Shared by the provider
// and the overlay, so neither outlives the other's answer; it answers once.
struct AdvertShowSession {
    std::string unitId;
    AdvertReply reply;
    bool finished = false;

    void Click() const {
        if (!finished) reply.Send(AdvertResult::ShowClicked(unitId));
    }
    void Finish(AdvertCompletion completion) {
        if (finished) return;
        finished = true;
        reply.Send(AdvertResult::ShowCompleted(unitId, completion));
    }
};

}  // namespace rh
