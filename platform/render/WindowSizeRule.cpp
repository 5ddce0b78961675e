/*
 * Judges and clamps a window size by its shorter and longer side instead of width and height, so
 * the same two ranges serve both orientations.
 */
#include "platform/render/WindowSizeRule.h"

#include <algorithm>

namespace rh {

bool WindowSizeRule::Allows(int width, int height) {
    const int shortSide = std::min(width, height), longSide = std::max(width, height);
    return shortSide >= kMinShort && shortSide <= kMaxShort && longSide >= kMinLong &&
           longSide <= kMaxLong;
}

std::pair<int, int> WindowSizeRule::Clamp(int width, int height) {
    // A square counts as landscape: 700 x 700 becomes 800 x 700.
    const bool portrait = height > width;
    int longSide = std::clamp(std::max(width, height), kMinLong, kMaxLong);
    int shortSide = std::clamp(std::min(width, height), kMinShort, kMaxShort);
    return portrait ? std::pair{shortSide, longSide} : std::pair{longSide, shortSide};
}

std::string WindowSizeRule::Text() {
    return "800 x 600 to 2560 x 1440 (or 600 x 800 to 1440 x 2560)";
}

}  // namespace rh
