#pragma once
#include <functional>
#include <utility>

#include "platform/ads/AdvertResult.h"

namespace rh {

// A provider's way back to whoever made one request. Safe to use from any thread: what is
// sent reaches the requester on the main thread at the start of the next frame.
class AdvertReply {
public:
    using Sink = std::function<void(AdvertResult)>;

    AdvertReply() = default;
    explicit AdvertReply(Sink sink) : sink_(std::move(sink)) {}

    void Send(AdvertResult result) const {
        if (sink_) sink_(std::move(result));
    }
    explicit operator bool() const { return static_cast<bool>(sink_); }

private:
    Sink sink_;
};

}  // namespace rh
