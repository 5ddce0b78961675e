// roadhop-drive --level L --car C [--seed S] [--window] [--frame-time F] [--trace]
//               [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...
// Plays level L with car C on a fresh data folder through the test driver and prints, as its
// last line, "won|lost seconds=<game seconds> coins=<n> resets=<n>". Exit status 0 on a win,
// 1 on a loss, 2 on bad arguments. --trace follows the car on stderr, a line a game second;
// --script hands the engine's script player timed steps (screenshots, extra keys) and
// --linger keeps the level running that long after its end (to see the final panel);
// --drift-at has the driver throw a handbrake turn at that game time.
#include <cstdlib>
#include <iostream>
#include <string>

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
                 "[--trace] [--script FILE] [--linger SECONDS] [--drift-at SECONDS]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    rh::DriveOptions options;
    bool haveLevel = false, haveCar = false;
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
    if (!haveLevel || !haveCar) return Usage("--level and --car are required");
    rh::DriveResult result = rh::DriveLevel(options);
    if (!result.error.empty()) std::cerr << "roadhop-drive: " << result.error << "\n";
    std::cout << result.Line() << std::endl;
    return result.won ? 0 : 1;
}
