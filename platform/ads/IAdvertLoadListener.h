#pragma once
#include <string>

#include "platform/ads/AdvertTypes.h"

namespace rh {

// Receives the result of loading an advert unit, on the main thread.
class IAdvertLoadListener {
public:
    virtual ~IAdvertLoadListener() = default;
    virtual void OnAdvertLoaded(const std::string& unitId) = 0;
    virtual void OnAdvertLoadFailed(const std::string& unitId, AdvertError error,
                                    const std::string& message) = 0;
};

}  // namespace rh
