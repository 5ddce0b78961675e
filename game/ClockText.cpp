/*
 * Rounds before splitting into minutes and seconds, so 59.6 becomes 60 and reads "1:00" at width
 * one, never "0:60".
 */
#include "game/ClockText.h"

#include <cmath>

namespace rh {

std::string ClockText(float seconds, int minuteDigits) {
    long long whole = std::llround(static_cast<double>(seconds));
    // llround's result for NaN is unspecified, so the input is tested too.
    if (whole < 0 || std::isnan(seconds)) whole = 0;
    std::string minutes = std::to_string(whole / 60);
    const size_t width = static_cast<size_t>(minuteDigits < 1 ? 1 : minuteDigits);
    if (minutes.size() < width) minutes = std::string(width - minutes.size(), '0') + minutes;
    const long long rest = whole % 60;
    return minutes + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace rh
