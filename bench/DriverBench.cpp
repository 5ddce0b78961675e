// The test driver over levels 0, 1, 2, 5, 10, 20, 40, 77, 100 and 150 with cars 0 to 5 and
// seeds 1 to 6 (ROADHOP_BENCH_SEEDS, a count, for fewer): a table row per run, then per level
// the runs won, the median and the largest share of the countdown used, the coins taken of
// those placed, the resets, the frames spent upside down (all, and outside jump pieces and
// waypoint paths) and the frames the car was hidden from the chase camera (all, and within a
// second after a reset). Then the human-like player (sees the road 25 ahead and the speed
// read-out, looks every 0.2 s) at levels 0, 5 and 10, cars 0 to 5, seeds 1 to 3. Not a
// timing: the figures are game seconds and frames. Runs ROADHOP_BENCH_JOBS at once (default
// 4). Exit status 1 unless every driver run was won with over 90 % of the placed coins taken
// and the human-like player won at least 17 of 18 runs at each of its levels.
#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include "tests/support/DriveTable.h"

namespace {

struct Totals {
    int runs = 0, won = 0, taken = 0, placed = 0, resets = 0;
    int upside = 0, upsideOutside = 0, hidden = 0, hiddenAfterReset = 0;
    std::vector<double> share;
    void Add(const rh::DriveRow& row) {
        const rh::DriveResult& r = row.result;
        ++runs;
        won += r.won;
        taken += r.coins;
        placed += r.placed;
        resets += r.resets;
        upside += r.upsideDown;
        upsideOutside += r.upsideDownOutside;
        hidden += r.hidden;
        hiddenAfterReset += r.hiddenAfterReset;
        share.push_back(r.seconds / (std::min(row.level, 150) * 10.0 + 70.0));
    }
};

// Drives the table and prints its rows, then a summary line per level.
std::map<int, Totals> Run(const char* who, const std::vector<int>& levels,
                          const std::vector<uint32_t>& seeds, int jobs, bool human) {
    std::cout << "\n" << who << "\n";
    rh::PrintDriveHeader(std::cout);
    auto rows = rh::DriveTable(
        levels, {0, 1, 2, 3, 4, 5}, seeds, jobs,
        [](const rh::DriveRow& row) {
            rh::PrintDriveRow(std::cout, row);
            std::cout.flush();
        },
        human);
    std::map<int, Totals> byLevel;
    for (const rh::DriveRow& row : rows) byLevel[row.level].Add(row);
    std::cout << "\nlevel  won    countdown used (median, most)  coins taken  resets"
                 "  upside down (all, outside)  hidden (all, after resets)\n";
    Totals all;
    for (auto& [level, l] : byLevel) {
        std::sort(l.share.begin(), l.share.end());
        std::cout << std::setw(5) << level << "  " << std::setw(2) << l.won << "/" << std::setw(2)
                  << l.runs << "  " << std::setw(16) << std::fixed << std::setprecision(3)
                  << l.share[l.share.size() / 2] << ", " << l.share.back() << "  " << std::setw(11)
                  << (std::to_string(l.taken) + "/" + std::to_string(l.placed)) << "  "
                  << std::setw(6) << l.resets << "  " << std::setw(18) << l.upside << ", "
                  << l.upsideOutside << "  " << std::setw(18) << l.hidden << ", "
                  << l.hiddenAfterReset << "\n";
        all.runs += l.runs;
        all.won += l.won;
        all.taken += l.taken;
        all.placed += l.placed;
    }
    std::cout << who << ": won " << all.won << " of " << all.runs << "; coins " << all.taken
              << " of " << all.placed << " (" << std::setprecision(1)
              << (all.placed ? 100.0 * all.taken / all.placed : 0.0) << " %)\n";
    return byLevel;
}

}  // namespace

int main() {
    const char* jobsText = std::getenv("ROADHOP_BENCH_JOBS");
    const int jobs = jobsText ? std::max(1, std::atoi(jobsText)) : 4;
    const char* seedsText = std::getenv("ROADHOP_BENCH_SEEDS");
    const int seedCount = seedsText ? std::clamp(std::atoi(seedsText), 1, 6) : 6;
    std::vector<uint32_t> seeds;
    for (int s = 1; s <= seedCount; ++s) seeds.push_back(static_cast<uint32_t>(s));

    const auto driver =
        Run("test driver", {0, 1, 2, 5, 10, 20, 40, 77, 100, 150}, seeds, jobs, false);
    const auto human = Run("human-like player", {0, 5, 10}, {1, 2, 3}, jobs, true);

    bool ok = true;
    int taken = 0, placed = 0;
    for (const auto& [level, l] : driver) {
        ok &= l.won == l.runs;
        taken += l.taken;
        placed += l.placed;
    }
    ok &= placed > 0 && double(taken) / placed > 0.9;
    for (const auto& [level, l] : human) ok &= l.won >= l.runs - 1;
    return ok ? 0 : 1;
}
