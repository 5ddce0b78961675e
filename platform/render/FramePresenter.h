#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace rh {

class Window;

// Shows finished frames from a thread of its own. A software rasteriser draws on the thread
// that calls GL, and a swap waits until every frame handed over is drawn and copied to the
// screen; with the swap on this thread the game's thread goes on to the next frame meanwhile.
// The game draws each frame on the window's back buffer as before and hands it over; the
// thread, with a context of its own on the same window, waits until that frame is drawn and
// swaps. Before the next frame's drawing may start landing on the back buffer the game waits
// until the last one was shown.
class FramePresenter {
public:
    explicit FramePresenter(Window& window);
    ~FramePresenter();  // shows what was handed over, then stops
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Makes the thread's context and starts the thread. False with `error` when the driver
    // draws on threads of its own (a graphics card: its queue already runs ahead, and its swap
    // hands out a new back buffer the game's context would not see in time) or cannot make a
    // second context; then the game swaps itself.
    bool Start(bool vsync, std::string& error);
    // Hands over the frame drawn since the last one (the calling thread's context).
    void Submit();
    // Waits until every frame handed over is on the window (at most kWaitMs: a stuck driver
    // may tear a picture, it never stops the game).
    void Finish();
    void SetVsync(bool on) { vsync_ = on; }
    // Frames swapped onto the window so far.
    int64_t presented() const { return presented_; }

    static constexpr int kWaitMs = 1000;
    // Whether the current context's driver is a software rasteriser that draws on the calling
    // thread and keeps one back buffer (Mesa's llvmpipe and softpipe).
    static bool SoftwareRasteriser();

private:
    void Run();
    void Show(void* fence, int& interval);

    Window& window_;
    void* context_ = nullptr;  // the thread's
    std::mutex mutex_;
    std::condition_variable work_, done_;
    void* pending_ = nullptr;  // the handed-over frame's fence, until the thread takes it
    bool handed_ = false;      // a frame was handed over and is not on the window yet
    bool stop_ = false;
    std::atomic<bool> vsync_{false};
    std::atomic<int64_t> presented_{0};
    std::thread thread_;
};

}  // namespace rh
