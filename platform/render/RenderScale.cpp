/*
 * Picks the size of the 3D view from measured frame times. Frame gathers a window of times, takes
 * the median and moves level_ through Step, which clears what was measured at the old size. After
 * long enough at a smaller size it steps up as a try, and trying_ tells the next decision to
 * lengthen the wait if that one misses.
 */
#include "platform/render/RenderScale.h"

#include <algorithm>

namespace rh {

namespace {

float Pixels(size_t level) {
    return RenderScale::kLevels[level] * RenderScale::kLevels[level];
}

}  // namespace

void RenderScale::SetMode(Mode mode) {
    mode_ = mode;
    frames_.clear();
    tryAfter_ = kFirstTry;
    trying_ = false;
    decided_ = false;
    if (mode_ == Mode::Full) Step(0);
}

void RenderScale::Hold(size_t level) {
    SetMode(Mode::Full);
    Step(std::min(level, kLevelCount - 1));
}

void RenderScale::Step(size_t level) {
    level_ = level;
    frames_.clear();
    atLevel_ = 0.0f;
}

bool RenderScale::Frame(float seconds) {
    // The negated comparison turns NaN away as well as negative times.
    if (mode_ == Mode::Full || !(seconds >= 0.0f) || seconds > kHitch) return false;
    atLevel_ += seconds;
    frames_.push_back(seconds);
    const size_t window = decided_ ? size_t(kWindow) : size_t(kFirstWindow);
    if (frames_.size() < window) return false;
    std::nth_element(frames_.begin(), frames_.begin() + window / 2, frames_.end());
    const float median = frames_[window / 2];
    frames_.clear();
    decided_ = true;
    const size_t before = level_;
    // Most of a frame is the pixels under a software rasteriser: another size costs about
    // its share of the pixels.
    auto at = [&](size_t level) { return median * Pixels(level) / Pixels(level_); };
    if (median > kBudget * kMiss) {
        // A try that missed: the next one waits longer.
        if (trying_) tryAfter_ = std::min(tryAfter_ * 2.0f, 16.0f * kFirstTry);
        trying_ = false;
        // A 30 ms median at full size predicts 21 ms at level 1, over the 16.7 ms budget, so level
        // 2 is chosen; the last level is taken without checking that it fits.
        size_t down = level_ + 1;
        while (down + 1 < kLevelCount && at(down) > kBudget) ++down;
        if (down < kLevelCount) Step(down);
        return level_ != before;
    }
    trying_ = false;
    if (level_ == 0) return false;
    const float above = at(level_ - 1);
    if (above < kBudget * kRoom) {
        Step(level_ - 1);
    } else if (atLevel_ >= tryAfter_) {
        trying_ = true;
        Step(level_ - 1);
    }
    return level_ != before;
}

}  // namespace rh
