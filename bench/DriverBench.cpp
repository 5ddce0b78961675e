// The test driver over levels 0, 1, 2, 5, 10, 20, 40, 77, 100 and 150 with cars 0 to 5 and
// two seeds: a table row per run, then per level the runs won, the median share of the
// countdown used and the coins taken of those placed. Not a timing: the figures are game
// seconds. Runs ROADHOP_BENCH_JOBS at once (default 4). Exit status 1 unless every run was
// won with over 90 % of the placed coins taken.
#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include "tests/support/DriveTable.h"

int main() {
    const std::vector<int> levels{0, 1, 2, 5, 10, 20, 40, 77, 100, 150};
    const std::vector<int> cars{0, 1, 2, 3, 4, 5};
    const std::vector<uint32_t> seeds{1, 2};
    const char* jobsText = std::getenv("ROADHOP_BENCH_JOBS");
    const int jobs = jobsText ? std::max(1, std::atoi(jobsText)) : 4;

    rh::PrintDriveHeader(std::cout);
    auto rows = rh::DriveTable(levels, cars, seeds, jobs, [](const rh::DriveRow& row) {
        rh::PrintDriveRow(std::cout, row);
        std::cout.flush();
    });

    struct Level {
        int runs = 0, won = 0, taken = 0, placed = 0;
        std::vector<double> share;
    };
    std::map<int, Level> byLevel;
    int won = 0, taken = 0, placed = 0;
    for (const rh::DriveRow& row : rows) {
        Level& l = byLevel[row.level];
        ++l.runs;
        l.won += row.result.won;
        l.taken += row.result.coins;
        l.placed += row.result.placed;
        l.share.push_back(row.result.seconds / (std::min(row.level, 150) * 10.0 + 70.0));
        won += row.result.won;
        taken += row.result.coins;
        placed += row.result.placed;
    }
    std::cout << "\nlevel  won    median countdown used  coins taken\n";
    for (auto& [level, l] : byLevel) {
        std::sort(l.share.begin(), l.share.end());
        const double median = l.share[l.share.size() / 2];
        std::cout << std::setw(5) << level << "  " << std::setw(2) << l.won << "/" << std::setw(2)
                  << l.runs << "  " << std::setw(20) << std::fixed << std::setprecision(2) << median
                  << "  " << l.taken << "/" << l.placed << "\n";
    }
    const double ratio = placed ? double(taken) / placed : 0.0;
    std::cout << "won " << won << " of " << rows.size() << "; coins " << taken << " of " << placed
              << " (" << std::setprecision(1) << 100.0 * ratio << " %)\n";
    return won == static_cast<int>(rows.size()) && ratio > 0.9 ? 0 : 1;
}
