// roadhop-drive --level L --car C [--seed S] [--window] [--frame-time F] [--trace]
//               [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...
// roadhop-drive --online [--server HOST:PORT] --car C --name N [--data-dir DIR] [--park]
//               [--leave-before-start] [--trace]
// Plays level L with car C on a fresh data folder through the test driver and prints, as its
// last line, "won|lost seconds=<game seconds> coins=<n> resets=<n>". Exit status 0 on a win,
// 1 on a loss, 2 on bad arguments. --trace follows the car on stderr, a line a game second;
// --script hands the engine's script player timed steps (screenshots, extra keys) and
// --linger keeps the level running that long after its end (to see the final panel);
// --drift-at has the driver throw a handbrake turn at that game time.
// --online meets another player in a room, races the match on the real clock and comes back
// to the menu; it prints "start=<coins> balance=<coins> menu=yes|no" (the saved balance before
// and after) and then the same result line.
// --park stands still at the start; --leave-before-start leaves once the match has loaded.
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/OnlineDrive.h"
#include "tests/support/TestDriver.h"

namespace {

bool ReadInt(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text;
}

int Usage(const std::string& problem) {
    std::cerr << "roadhop-drive: " << problem << "\n"
              << "usage: roadhop-drive --level L --car C [--seed S] [--window] [--frame-time F] "
                 "[--trace] [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...\n"
              << "       roadhop-drive --online [--server HOST:PORT] --car C --name N "
                 "[--data-dir DIR] [--park] [--leave-before-start] [--trace]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    rh::DriveOptions options;
    rh::OnlineDriveOptions online;
    bool haveLevel = false, haveCar = false, isOnline = false, haveName = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](long& out) {
            if (i + 1 >= argc || !ReadInt(argv[i + 1], out)) return false;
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
        } else if (arg == "--trace") {
            options.trace = [](const std::string& line) { std::cerr << line << "\n"; };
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
        rh::OnlineDriveResult result = rh::DriveOnline(online);
        if (!result.race.error.empty()) std::cerr << "roadhop-drive: " << result.race.error << "\n";
        std::cout << result.Line() << "\n" << result.race.Line() << std::endl;
        return result.race.won ? 0 : 1;
    }
    if (!haveLevel || !haveCar) return Usage("--level and --car are required");
    rh::DriveResult result = rh::DriveLevel(options);
    if (!result.error.empty()) std::cerr << "roadhop-drive: " << result.error << "\n";
    std::cout << result.Line() << std::endl;
    return result.won ? 0 : 1;
}
