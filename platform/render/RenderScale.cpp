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
    if (mode_ == Mode::Full || !(seconds >= 0.0f) || seconds > kHitch) return false;
    atLevel_ += seconds;
    frames_.push_back(seconds);
    if (frames_.size() < size_t(kWindow)) return false;
    std::nth_element(frames_.begin(), frames_.begin() + kWindow / 2, frames_.end());
    const float median = frames_[kWindow / 2];
    frames_.clear();
    const size_t before = level_;
    if (median > kBudget * kMiss) {
        // A try that missed: the next one waits longer.
        if (trying_) tryAfter_ = std::min(tryAfter_ * 2.0f, 16.0f * kFirstTry);
        trying_ = false;
        if (level_ + 1 < kLevelCount) Step(level_ + 1);
        return level_ != before;
    }
    trying_ = false;
    if (level_ == 0) return false;
    // Most of a frame is the pixels under a software rasteriser: the size above costs about
    // its share of pixels more.
    const float above = median * Pixels(level_ - 1) / Pixels(level_);
    if (above < kBudget * kRoom) {
        Step(level_ - 1);
    } else if (atLevel_ >= tryAfter_) {
        trying_ = true;
        Step(level_ - 1);
    }
    return level_ != before;
}

}  // namespace rh
