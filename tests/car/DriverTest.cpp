#include <gtest/gtest.h>

#include "tests/support/TestDriver.h"

namespace rh {
namespace {

class DriverWins : public ::testing::TestWithParam<int> {};

// The test driver plays the real level scene headless: every car can win the first level and
// a longer one before the countdown ends.
TEST_P(DriverWins, LevelsZeroAndFiveBeforeTheCountdownEnds) {
    for (int level : {0, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        DriveOptions options;
        options.level = level;
        options.car = GetParam();
        options.seed = 3;
        DriveResult result = DriveLevel(options);
        ASSERT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.won) << result.Line();
        EXPECT_LT(result.seconds, level * 10.0 + 70.0) << result.Line();
        EXPECT_GT(result.coins, 0) << result.Line();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCar, DriverWins, ::testing::Range(0, 6),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

}  // namespace
}  // namespace rh
