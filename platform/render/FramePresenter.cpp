#include "platform/render/FramePresenter.h"

#include <chrono>

#include "platform/render/GlApi.h"
#include "platform/render/Window.h"

namespace rh {

namespace {

// How long the thread waits for a frame to be drawn before it shows what is there.
constexpr auto kFenceStep = std::chrono::milliseconds(50);
constexpr int kFenceSteps = 40;

}  // namespace

FramePresenter::FramePresenter(Window& window) : window_(window) {}

FramePresenter::~FramePresenter() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        thread_.join();
    }
    if (pending_) glDeleteSync(static_cast<GLsync>(pending_));
    if (context_) Window::DeleteContext(context_);
}

bool FramePresenter::SoftwareRasteriser() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    return renderer.find("llvmpipe") != std::string::npos ||
           renderer.find("softpipe") != std::string::npos;
}

bool FramePresenter::Start(bool vsync, std::string& error) {
    if (!SoftwareRasteriser()) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        error = std::string("the driver (") + (name ? name : "unnamed") +
                ") draws on threads of its own";
        return false;
    }
    context_ = window_.CreateSharedContext(error);
    if (!context_) return false;
    vsync_ = vsync;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void FramePresenter::Submit() {
    Finish();  // one frame at a time: the back buffer holds one
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the thread's wait flushes only its own context
    {
        std::lock_guard lock(mutex_);
        pending_ = fence;
        handed_ = true;
    }
    work_.notify_one();
}

void FramePresenter::Finish() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return !handed_; });
}

void FramePresenter::Run() {
    window_.MakeCurrent(context_);
    int interval = -1;
    for (;;) {
        void* fence = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stop_ || handed_; });
            if (!handed_) break;  // stopping, and everything handed over is shown
            fence = pending_;
            pending_ = nullptr;
        }
        Show(fence, interval);
        {
            std::lock_guard lock(mutex_);
            handed_ = false;
        }
        done_.notify_all();
    }
    window_.MakeCurrent(nullptr);
}

void FramePresenter::Show(void* handle, int& interval) {
    if (auto fence = static_cast<GLsync>(handle)) {
        const auto step = GLuint64(std::chrono::nanoseconds(kFenceStep).count());
        for (int i = 0; i < kFenceSteps && glClientWaitSync(fence, 0, step) == GL_TIMEOUT_EXPIRED;
             ++i) {
        }
        glDeleteSync(fence);
    }
    const int wanted = vsync_ ? 1 : 0;
    if (wanted != interval) {
        window_.SetVsync(wanted != 0);  // the swap interval belongs to the swapping context
        interval = wanted;
    }
    window_.Swap();  // this context drew nothing: the swap shows the game's back buffer
    ++presented_;
}

}  // namespace rh
