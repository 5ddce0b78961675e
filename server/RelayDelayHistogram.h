#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace rh {

// How long relayed messages spent inside the server: from the pass that read the message off
// the socket to the ENet call that put the relay on the wire. One thread adds (the host's I/O
// pass); any thread may read a snapshot while it runs.
class RelayDelayHistogram {
public:
    static constexpr std::uint64_t kBucketUs = 50;
    static constexpr std::size_t kBuckets = 2000;  // the last bucket holds 100 ms and more

    void Add(std::uint64_t delayUs);
    // Counts per bucket.
    std::vector<std::uint64_t> Snapshot() const;
    // The delay below which the fraction q of `counts` lies, in milliseconds (upper edge of its
    // bucket); 0 without samples.
    static double PercentileMs(const std::vector<std::uint64_t>& counts, double q);

private:
    std::array<std::atomic<std::uint64_t>, kBuckets> counts_{};
};

}  // namespace rh
