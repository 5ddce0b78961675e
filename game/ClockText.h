#pragma once
#include <string>

namespace rh {

// Seconds as a clock read-out: rounded to whole seconds (halves away from zero), written with
// at least `minDigits` digits and a colon before the last two. (130, 4) -> "01:30",
// (7, 3) -> "0:07"; a negative time keeps its sign in front.
std::string ClockText(float seconds, int minDigits);

}  // namespace rh
