#pragma once
#include <string>
#include <utility>

namespace rh {

// The one rule for the game's window, wherever a size comes from (the command line, the saved
// setting, the player's resizing): 800 x 600 to 2560 x 1440, either way up. The layout is
// built and checked for that range.
struct WindowSizeRule {
    static constexpr int kMinShort = 600, kMaxShort = 1440;
    static constexpr int kMinLong = 800, kMaxLong = 2560;

    static bool Allows(int width, int height);
    // The nearest allowed size, keeping the orientation.
    static std::pair<int, int> Clamp(int width, int height);
    // "800 x 600 to 2560 x 1440 (or 600 x 800 to 1440 x 2560)", for messages.
    static std::string Text();
};

}  // namespace rh
