// roadhop-drive --level L --car C [--seed S] [--human] [--window] [--frame-time F] [--trace]
//               [--trace-every SECONDS] [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...
// roadhop-drive --online [--server HOST:PORT] --car C --name N [--data-dir DIR] [--park]
//               [--leave-before-start] [--verbose] [--trace] [--window] [--script FILE]
// roadhop-drive --all-levels [--levels L,L,...] [--cars C,C,...] [--seeds S,S,...] [--jobs N]
//               [--human]
// The first form plays level L with car C on a fresh data folder through the test driver and
// prints, as its last line, "won|lost seconds=<game seconds> coins=<taken>/<placed>
// resets=<n> upside=<frames>/<outside jumps> hidden=<frames>/<after resets>" (frames on the
// car's roof, and with the car hidden from the chase camera). --human drives as a person at
// the keys instead: it sees the road 25 ahead and the speed read-out, looks every 0.2 s. Exit
// status 0 on a win, 1 on a loss, 2 on bad arguments. --trace follows the car on stderr, a line a
// game second (or every --trace-every seconds), and lists the coins left behind at the end;
// --script hands the engine's script player timed steps (screenshots, extra keys) and --linger
// keeps the level running that long after its end (to see the final panel);
// --drift-at has the driver throw a handbrake turn at that game time. The second form drives levels
// 0 to 150 (or the listed ones) with cars 0 to 5 (or the listed ones), seed 1 unless told, N runs
// at once (default 4), printing a table row per run as it ends and a summary; exit status 0 when
// every run was won.
// --online meets another player in a room, races the match on the real clock and comes back
// to the menu; it prints "start=<coins> balance=<coins> menu=yes|no" (the saved balance before
// and after) and then the same result line. --park stands still at the start;
// --leave-before-start leaves once the match has loaded; --verbose echoes the game's log.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/support/DriveTable.h"
#include "tests/support/OnlineDrive.h"
#include "tests/support/TestDriver.h"

namespace {

bool ReadInt(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && errno == 0;
}

bool ReadSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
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

// The garage's six cars.
constexpr long kLastCar = 5;

const char* kUsage =
    "usage: roadhop-drive --level L --car C [--seed S] [--human] [--window] [--frame-time F]\n"
    "                     [--trace]\n"
    "                     [--trace-every SECONDS] [--script FILE] [--linger SECONDS]\n"
    "                     [--drift-at SECONDS]...\n"
    "       roadhop-drive --online [--server HOST:PORT] --car C --name N [--data-dir DIR]\n"
    "                     [--park] [--leave-before-start] [--verbose] [--trace] [--window]\n"
    "                     [--script FILE]\n"
    "       roadhop-drive --all-levels [--levels L,...] [--cars C,...] [--seeds S,...] [--jobs N]\n"
    "                     [--human]\n"
    "options take --key value or --key=value; levels 0 to 1000000, cars 0 to 5, seeds 0 to "
    "4294967295, jobs 1 to 64, server ports 1 to\n"
    "65535; --frame-time above 0 and at most 0.1, --trace-every 0.01 to 60, --linger 0 to 60,\n"
    "--drift-at 0 to 3600 seconds.\n";

int Usage(const std::string& problem) {
    std::cerr << "roadhop-drive: " << problem << " (roadhop-drive --help lists the options)\n";
    return 2;
}

int AllLevels(const std::vector<long>& levels, const std::vector<long>& cars,
              const std::vector<long>& seeds, int jobs, bool human) {
    std::vector<int> l(levels.begin(), levels.end()), c(cars.begin(), cars.end());
    std::vector<uint32_t> s(seeds.begin(), seeds.end());
    rh::PrintDriveHeader(std::cout);
    auto rows = rh::DriveTable(
        l, c, s, jobs,
        [](const rh::DriveRow& row) {
            rh::PrintDriveRow(std::cout, row);
            std::cout.flush();
        },
        human);
    int won = 0, taken = 0, placed = 0, resets = 0, upside = 0, hidden = 0;
    for (const rh::DriveRow& row : rows) {
        won += row.result.won;
        taken += row.result.coins;
        placed += row.result.placed;
        resets += row.result.resets;
        upside += row.result.upsideDownOutside;
        hidden += row.result.hiddenAfterReset;
    }
    std::cout << "won " << won << " of " << rows.size() << "; coins " << taken << " of " << placed
              << " (" << (placed ? 100 * taken / placed : 0) << " %); resets " << resets
              << "; upside-down frames outside jumps " << upside << "; hidden frames after resets "
              << hidden << "\n";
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
    std::string problem;
    for (int i = 1; i < argc && problem.empty(); ++i) {
        std::string arg = argv[i], given;
        const auto eq = arg.find('=');
        const bool inlined = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlined) {
            given = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const char* next = inlined ? given.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
        // Each reader takes its value (after = or the next argument); a missing or bad one
        // leaves `problem` set.
        auto taken = [&] {
            if (!inlined) ++i;
        };
        auto whole = [&](long lo, long hi) {
            long n = 0;
            if (!next || !ReadInt(next, n) || n < lo || n > hi)
                problem = arg + " needs a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", not \"" + (next ? next : "") + "\"";
            taken();
            return n;
        };
        auto seconds = [&](double lo, double hi, bool loIncluded, const char* range) {
            double d = 0.0;
            if (!next || !ReadSeconds(next, d) || !(loIncluded ? d >= lo : d > lo) || !(d <= hi))
                problem = arg + " needs a number of seconds " + range + ", not \"" +
                          (next ? next : "") + "\"";
            taken();
            return d;
        };
        auto list = [&](long lo, long hi, std::vector<long>& out, const char* like) {
            if (!next || !ReadList(next, lo, hi, out))
                problem = arg + " needs " + like + " from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", not \"" + (next ? next : "") + "\"";
            taken();
        };
        auto text = [&]() -> std::string {
            if (!next || !*next) problem = arg + " needs a value";
            taken();
            return next ? next : "";
        };
        static const char* const kFlags[] = {
            "--help", "--all-levels",         "--trace", "--online", "--verbose",
            "--park", "--leave-before-start", "--window"};
        if (inlined && std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags)) {
            problem = arg + " takes no value";
            break;
        }
        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--level") {
            options.level = static_cast<int>(whole(0, 1000000));
            haveLevel = true;
        } else if (arg == "--car") {
            options.car = static_cast<int>(whole(0, kLastCar));
            haveCar = true;
        } else if (arg == "--seed") {
            options.seed = static_cast<uint32_t>(whole(0, 4294967295L));
        } else if (arg == "--all-levels") {
            all = true;
        } else if (arg == "--levels") {
            list(0, 1000000, levels, "levels like 0,5,150");
        } else if (arg == "--cars") {
            list(0, kLastCar, cars, "car numbers like 0,3");
        } else if (arg == "--seeds") {
            list(0, 4294967295L, seeds, "seeds like 1,2");
        } else if (arg == "--jobs") {
            jobs = whole(1, 64);
        } else if (arg == "--trace") {
            options.trace = [](const std::string& line) { std::cerr << line << "\n"; };
        } else if (arg == "--trace-every") {
            options.traceEvery = seconds(0.01, 60.0, true, "from 0.01 to 60");
        } else if (arg == "--script") {
            options.script = text();
        } else if (arg == "--linger") {
            options.lingerSeconds = seconds(0.0, 60.0, true, "from 0 to 60");
        } else if (arg == "--drift-at") {
            options.driftAt.push_back(seconds(0.0, 3600.0, true, "from 0 to 3600"));
        } else if (arg == "--online") {
            isOnline = true;
        } else if (arg == "--server") {
            online.server = text();
            if (problem.empty() && !rh::CommandLine::IsServerAddress(online.server))
                problem = "--server needs HOST or HOST:PORT with a port from 1 to 65535, not \"" +
                          online.server + "\"";
        } else if (arg == "--name") {
            online.name = text();
            haveName = true;
        } else if (arg == "--data-dir") {
            online.dataDir = text();
        } else if (arg == "--verbose") {
            online.verbose = true;
        } else if (arg == "--park") {
            online.park = true;
        } else if (arg == "--leave-before-start") {
            online.leaveBeforeStart = true;
        } else if (arg == "--human") {
            options.human = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--frame-time") {
            options.frameTime =
                static_cast<float>(seconds(0.0, 0.1, false, "above 0 and at most 0.1"));
        } else {
            problem = "unknown option \"" + arg + "\"";
        }
    }
    if (!problem.empty()) return Usage(problem);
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
    if (all) return AllLevels(levels, cars, seeds, static_cast<int>(jobs), options.human);
    if (!haveLevel || !haveCar) return Usage("--level and --car are required");
    rh::DriveResult result = rh::DriveLevel(options);
    if (!result.error.empty()) std::cerr << "roadhop-drive: " << result.error << "\n";
    std::cout << result.Line() << std::endl;
    return result.won ? 0 : 1;
}
