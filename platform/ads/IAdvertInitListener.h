#pragma once
#include <string>

#include "platform/ads/AdvertTypes.h"

namespace rh {

// Receives the result of initialising the advert service, on the main thread.
class IAdvertInitListener {
public:
    virtual ~IAdvertInitListener() = default;
    virtual void OnInitialisationComplete() = 0;
    virtual void OnInitialisationFailed(AdvertError error, const std::string& message) = 0;
};

}  // namespace rh
