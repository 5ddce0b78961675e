/*
 * Rounds a time to whole seconds and splits its decimal digits with a colon, without converting to
 * minutes.
 */
#include "game/ClockText.h"

#include <cmath>

namespace rh {

std::string ClockText(float seconds, int minDigits) {
    const long long whole = std::llround(static_cast<double>(seconds));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    // At least three digits leave one before the colon, so split is at least 1.
    const size_t width = static_cast<size_t>(minDigits < 3 ? 3 : minDigits);
    if (digits.size() < width) digits = std::string(width - digits.size(), '0') + digits;
    const size_t split = digits.size() - 2;
    std::string out = whole < 0 ? "-" : "";
    out.append(digits, 0, split).append(":").append(digits, split, 2);
    return out;
}

}  // namespace rh
