#pragma once
#include <string>

namespace rh {

// Seconds as a clock a player reads: rounded to whole seconds (halves away from zero), then
// minutes, a colon and two digits of seconds, the minutes padded to `minuteDigits`.
// (80, 2) -> "01:20", (180, 1) -> "3:00"; a time below zero reads as zero.
std::string ClockText(float seconds, int minuteDigits);

}  // namespace rh
