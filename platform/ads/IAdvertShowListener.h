#pragma once
#include <string>

#include "platform/ads/AdvertTypes.h"

namespace rh {

// Receives what happens while an advert unit is shown, on the main thread.
class IAdvertShowListener {
public:
    virtual ~IAdvertShowListener() = default;
    virtual void OnAdvertShowStarted(const std::string& unitId) = 0;
    virtual void OnAdvertShowClicked(const std::string& unitId) = 0;
    virtual void OnAdvertShowCompleted(const std::string& unitId, AdvertCompletion completion) = 0;
    virtual void OnAdvertShowFailed(const std::string& unitId, AdvertError error,
                                    const std::string& message) = 0;
};

}  // namespace rh
