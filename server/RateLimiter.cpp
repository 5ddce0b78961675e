/*
 * Keeps a token count refilled by elapsed time: at a rate of 2, 250 ms add 0.5, and a clock that
 * steps back adds nothing.
 */
#include "server/RateLimiter.h"

#include <algorithm>

namespace rh {

bool RateLimiter::Allow(std::uint64_t nowMs) {
    if (!started_) {
        started_ = true;
        lastMs_ = nowMs;
    }
    if (nowMs > lastMs_) {
        tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(nowMs - lastMs_) / 1000.0);
        lastMs_ = nowMs;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

void RateLimiter::Refund() {
    tokens_ = std::min(burst_, tokens_ + 1.0);
}

}  // namespace rh
