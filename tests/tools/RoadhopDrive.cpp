// roadhop-drive --level L --car C [--seed S] [--window] [--frame-time F] [--trace]
//               [--trace-every SECONDS] [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...
// roadhop-drive --online [--server HOST:PORT] --car C --name N [--data-dir DIR] [--park]
//               [--leave-before-start] [--verbose] [--trace] [--window] [--script FILE]
// roadhop-drive --all-levels [--levels L,L,...] [--cars C,C,...] [--seeds S,S,...] [--jobs N]
// The first form plays level L with car C on a fresh data folder through the test driver and
// prints, as its last line, "won|lost seconds=<game seconds> coins=<taken>/<placed>
// resets=<n>". Exit status 0 on a win, 1 on a loss, 2 on bad arguments. --trace follows the
// car on stderr, a line a game second (or every --trace-every seconds); --script hands the engine's
// script player timed steps (screenshots, extra keys) and --linger keeps the level running that
// long after its end (to see the final panel); --drift-at has the driver throw a handbrake turn at
// that game time. The second form drives levels 0 to 150 (or the listed ones) with cars 0 to 5 (or
// the listed ones), seed 1 unless told, N runs at once (default 4), printing a table row per run as
// it ends and a summary; exit status 0 when every run was won.
// --online meets another player in a room, races the match on the real clock and comes back
// to the menu; it prints "start=<coins> balance=<coins> menu=yes|no" (the saved balance before
// and after) and then the same result line. --park stands still at the start;
// --leave-before-start leaves once the match has loaded; --verbose echoes the game's log.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DriveTable.h"
#include "tests/support/OnlineDrive.h"
#include "tests/support/TestDriver.h"

namespace {

bool ReadInt(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// "1,2,5" -> {1, 2, 5}; false on anything else or a number outside lo..hi.
bool ReadList(const char* text, long lo, long hi, std::vector<long>& out) {
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        long n = 0;
        if (!ReadInt(item.c_str(), n) || n < lo || n > hi) return false;
        out.push_back(n);
    }
    return !out.empty();
}

int Usage(const std::string& problem) {
    std::cerr << "roadhop-drive: " << problem << "\n"
              << "usage: roadhop-drive --level L --car C [--seed S] [--window] [--frame-time F] "
                 "[--trace] [--trace-every SECONDS] [--script FILE] [--linger SECONDS] [--drift-at "
                 "SECONDS]...\n"
              << "       roadhop-drive --online [--server HOST:PORT] --car C --name N "
                 "[--data-dir DIR] [--park] [--leave-before-start] [--verbose] [--trace]\n"
              << "       roadhop-drive --all-levels [--levels L,...] [--cars C,...] "
                 "[--seeds S,...] [--jobs N]\n";
    return 2;
}

int AllLevels(const std::vector<long>& levels, const std::vector<long>& cars,
              const std::vector<long>& seeds, int jobs) {
    std::vector<int> l(levels.begin(), levels.end()), c(cars.begin(), cars.end());
    std::vector<uint32_t> s(seeds.begin(), seeds.end());
    rh::PrintDriveHeader(std::cout);
    auto rows = rh::DriveTable(l, c, s, jobs, [](const rh::DriveRow& row) {
        rh::PrintDriveRow(std::cout, row);
        std::cout.flush();
    });
    int won = 0, taken = 0, placed = 0, resets = 0;
    for (const rh::DriveRow& row : rows) {
        won += row.result.won;
        taken += row.result.coins;
        placed += row.result.placed;
        resets += row.result.resets;
    }
    std::cout << "won " << won << " of " << rows.size() << "; coins " << taken << " of " << placed
              << " (" << (placed ? 100 * taken / placed : 0) << " %); resets " << resets << "\n";
    return won == static_cast<int>(rows.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    rh::DriveOptions options;
    bool haveLevel = false, haveCar = false, all = false;
    std::vector<long> levels, cars{0, 1, 2, 3, 4, 5}, seeds{1};
    long jobs = 4;
    for (long l = 0; l <= 150; ++l) levels.push_back(l);
    rh::OnlineDriveOptions online;
    bool isOnline = false, haveName = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](long& out) {
            if (i + 1 >= argc || !ReadInt(argv[i + 1], out)) return false;
            ++i;
            return true;
        };
        auto list = [&](long lo, long hi, std::vector<long>& out) {
            if (i + 1 >= argc || !ReadList(argv[i + 1], lo, hi, out)) return false;
            ++i;
            return true;
        };
        long n = 0;
        if (arg == "--level" && value(n)) {
            options.level = static_cast<int>(n);
            haveLevel = true;
        } else if (arg == "--car" && value(n)) {
            options.car = static_cast<int>(n);
            haveCar = true;
        } else if (arg == "--seed" && value(n) && n >= 0) {
            options.seed = static_cast<uint32_t>(n);
        } else if (arg == "--all-levels") {
            all = true;
        } else if (arg == "--levels") {
            if (!list(0, 1000000, levels)) return Usage("--levels needs levels like 0,5,150");
        } else if (arg == "--cars") {
            if (!list(0, 1000, cars)) return Usage("--cars needs car numbers like 0,3");
        } else if (arg == "--seeds") {
            if (!list(0, 4294967295L, seeds)) return Usage("--seeds needs seeds like 1,2");
        } else if (arg == "--jobs") {
            if (!value(jobs) || jobs < 1 || jobs > 64) return Usage("--jobs needs 1 to 64");
        } else if (arg == "--trace") {
            options.trace = [](const std::string& line) { std::cerr << line << "\n"; };
        } else if (arg == "--trace-every" && i + 1 < argc) {
            options.traceEvery = std::strtod(argv[++i], nullptr);
            if (!(options.traceEvery >= 0.01 && options.traceEvery <= 60.0))
                return Usage("--trace-every needs a number of seconds from 0.01 to 60");
        } else if (arg == "--script" && i + 1 < argc) {
            options.script = argv[++i];
        } else if (arg == "--linger" && i + 1 < argc) {
            options.lingerSeconds = std::strtod(argv[++i], nullptr);
            if (!(options.lingerSeconds >= 0.0 && options.lingerSeconds <= 60.0))
                return Usage("--linger needs a number of seconds from 0 to 60");
        } else if (arg == "--drift-at" && i + 1 < argc) {
            options.driftAt.push_back(std::strtod(argv[++i], nullptr));
        } else if (arg == "--online") {
            isOnline = true;
        } else if (arg == "--server" && i + 1 < argc) {
            online.server = argv[++i];
        } else if (arg == "--name" && i + 1 < argc) {
            online.name = argv[++i];
            haveName = true;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            online.dataDir = argv[++i];
        } else if (arg == "--verbose") {
            online.verbose = true;
        } else if (arg == "--park") {
            online.park = true;
        } else if (arg == "--leave-before-start") {
            online.leaveBeforeStart = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--frame-time" && i + 1 < argc) {
            options.frameTime = std::strtof(argv[++i], nullptr);
            if (!(options.frameTime > 0.0f && options.frameTime <= 0.1f))
                return Usage("--frame-time needs a number of seconds above 0 and at most 0.1");
        } else {
            return Usage("unknown or incomplete argument \"" + arg + "\"");
        }
    }
    if (isOnline) {
        if (!haveCar || !haveName) return Usage("--online needs --car and --name");
        online.car = options.car;
        online.frameTime = options.frameTime;
        online.trace = options.trace;
        online.window = options.window;
        online.script = options.script;
        rh::OnlineDriveResult result = rh::DriveOnline(online);
        if (!result.race.error.empty()) std::cerr << "roadhop-drive: " << result.race.error << "\n";
        std::cout << result.Line() << "\n" << result.race.Line() << std::endl;
        return result.race.won ? 0 : 1;
    }
    if (all) return AllLevels(levels, cars, seeds, static_cast<int>(jobs));
    if (!haveLevel || !haveCar) return Usage("--level and --car are required");
    rh::DriveResult result = rh::DriveLevel(options);
    if (!result.error.empty()) std::cerr << "roadhop-drive: " << result.error << "\n";
    std::cout << result.Line() << std::endl;
    return result.won ? 0 : 1;
}
