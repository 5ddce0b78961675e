#include <gtest/gtest.h>

#include "server/RelayDelayHistogram.h"

namespace rh {
namespace {

// Percentiles report the upper edge of the bucket holding the rank, and delays past the range
// land in the last bucket instead of being lost.
TEST(RelayDelayHistogram, PercentilesFromRecordedDelays) {
    RelayDelayHistogram h;
    EXPECT_EQ(RelayDelayHistogram::PercentileMs(h.Snapshot(), 0.5), 0.0);
    for (int i = 0; i < 98; ++i) h.Add(120);  // bucket 2: 0.10-0.15 ms
    h.Add(7'020);                             // bucket 140: 7.00-7.05 ms
    h.Add(5'000'000);                         // far past the range
    const auto counts = h.Snapshot();
    struct Case {
        double q;
        double ms;
    };
    for (const Case c :
         {Case{0.0, 0.15}, Case{0.5, 0.15}, Case{0.98, 0.15}, Case{0.99, 7.05}, Case{1.0, 100.0}}) {
        EXPECT_DOUBLE_EQ(RelayDelayHistogram::PercentileMs(counts, c.q), c.ms) << "q " << c.q;
    }
}

}  // namespace
}  // namespace rh
