#pragma once

#include <cstdint>

namespace rh {

// A token bucket: `rate` tokens per second up to `burst`. Time is passed in, so the server
// reads its clock once per batch and tests need no sleeps.
class RateLimiter {
public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}

    bool Allow(std::uint64_t nowMs);
    // Gives back a token taken for something that then did not happen.
    void Refund();

private:
    double rate_;
    double burst_;
    double tokens_;
    std::uint64_t lastMs_ = 0;
    bool started_ = false;
};

}  // namespace rh
