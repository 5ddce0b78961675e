#pragma once
#include <cstddef>
#include <vector>

namespace rh {

// How large the 3D view is drawn, as a share of each side of the window (the UI is always
// drawn at full size). Full keeps 1. Auto watches the frame times: when the median of a
// stretch of frames misses the budget it goes down to the largest size whose share of the
// pixels would fit (at least half the pixels), and when the frames would fit at the size
// above with room to spare it steps back up. The first stretch is short, so a slow start
// is not drawn large for long. A frame at the budget can also mean the display waits for
// vsync, so after a while at a smaller size it tries the size above; a try that misses
// again waits twice as long for the next.
class RenderScale {
public:
    enum class Mode { Auto, Full };
    static constexpr float kLevels[] = {1.0f, 0.8367f, 0.7071f};  // 1, 0.7 and 0.5 of the pixels
    static constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];
    static constexpr int kWindow = 30;       // frames per decision
    static constexpr int kFirstWindow = 10;  // frames for the first decision of a mode
    static constexpr float kBudget = 1.0f / 60.0f;
    static constexpr float kMiss = 1.05f;      // a median over this share of the budget misses
    static constexpr float kRoom = 0.85f;      // the size above must fit in this share
    static constexpr float kHitch = 0.25f;     // longer frames (a load) say nothing of the view
    static constexpr float kFirstTry = 10.0f;  // seconds at a smaller size before trying larger

    void SetMode(Mode mode);
    // Full at one of the sizes, whatever the frames say: a benchmark's fixed view.
    void Hold(size_t level);
    Mode mode() const { return mode_; }
    // Takes one frame's real length in seconds; true when the scale changed.
    bool Frame(float seconds);
    float scale() const { return kLevels[level_]; }
    size_t level() const { return level_; }

private:
    void Step(size_t level);

    Mode mode_ = Mode::Auto;
    size_t level_ = 0;
    std::vector<float> frames_;
    float atLevel_ = 0.0f;  // seconds since the last change
    float tryAfter_ = kFirstTry;
    bool trying_ = false;   // stepped up on a try, not on room seen
    bool decided_ = false;  // a decision was taken in this mode
};

}  // namespace rh
