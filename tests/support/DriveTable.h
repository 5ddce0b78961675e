#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "tests/support/TestDriver.h"

namespace rh {

// One level driven by the test driver, as a row of a table.
struct DriveRow {
    int level = 0;
    int car = 0;
    uint32_t seed = 0;
    DriveResult result;
};

// Drives every level with every car and seed, up to `jobs` at once. Each run has a process of
// its own: the road's end is a value shared by every engine in a process. `done` is called
// for each row as it finishes (in finishing order); the rows come back in the order asked.
// `human`: the human-like player drives instead of the test driver.
std::vector<DriveRow> DriveTable(const std::vector<int>& levels, const std::vector<int>& cars,
                                 const std::vector<uint32_t>& seeds, int jobs,
                                 const std::function<void(const DriveRow&)>& done = {},
                                 bool human = false);

// "level car seed result seconds limit coins resets upside hidden", one line a row.
void PrintDriveHeader(std::ostream& out);
void PrintDriveRow(std::ostream& out, const DriveRow& row);

}  // namespace rh
