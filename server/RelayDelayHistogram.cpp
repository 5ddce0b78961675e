/*
 * Counts delays in fixed-width buckets and estimates percentiles from a copy of the counts, so
 * adding need not wait for readers.
 */
#include "server/RelayDelayHistogram.h"

#include <algorithm>

namespace rh {

void RelayDelayHistogram::Add(std::uint64_t delayUs) {
    // 120 us falls in bucket 2; anything from 99950 us up shares the last one.
    const std::size_t i = std::min<std::uint64_t>(delayUs / kBucketUs, kBuckets - 1);
    // A single writer: a plain read and store, no locked add on the I/O path.
    counts_[i].store(counts_[i].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::vector<std::uint64_t> RelayDelayHistogram::Snapshot() const {
    std::vector<std::uint64_t> out(kBuckets);
    for (std::size_t i = 0; i < kBuckets; ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
    return out;
}

double RelayDelayHistogram::PercentileMs(const std::vector<std::uint64_t>& counts, double q) {
    std::uint64_t total = 0;
    for (std::uint64_t c : counts) total += c;
    if (total == 0) return 0.0;
    // A zero-based rank: q 0.5 of 5 samples gives 2, the third smallest; found in bucket 2, it
    // reports 0.15 ms.
    const auto rank = static_cast<std::uint64_t>(q * static_cast<double>(total - 1));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        seen += counts[i];
        if (seen > rank) return static_cast<double>((i + 1) * kBucketUs) / 1000.0;
    }
    return static_cast<double>(counts.size() * kBucketUs) / 1000.0;
}

}  // namespace rh
