#pragma once
#include <string>

#include "platform/core/Settings.h"

namespace rh {

// The game's options. Every option also lands in `settings` under its name without the
// dashes, so facilities read what they need.
struct CommandLine {
    Settings settings;
    int scene = 0;
    long frames = -1;  // run forever
    bool help = false;
    bool checkAssets = false;

    bool Parse(int argc, char** argv, std::string& error);
    // The options, and where this run's saved progress and log live.
    std::string Help() const;
    // "HOST" or "HOST:PORT" with a port from 1 to 65535, as --server takes it.
    static bool IsServerAddress(const std::string& text);

private:
    bool CheckNumbers(std::string& error) const;
    // Each number within its option's range, and the values that have a form of their own.
    bool CheckRanges(std::string& error) const;
};

}  // namespace rh
