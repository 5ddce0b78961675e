/*
 * Defines coroutines that describe their waits instead of timing them. Awaiting Wait or NextFrame
 * suspends the body and writes the request into the promise; whoever holds the handle reads it
 * there and decides when to resume. Task owns the coroutine frame and destroys it exactly once.
 */
#pragma once
#include "platform/core/StdCompat.h"
#include <exception>
#include <utility>

namespace rh {

// A timed sequence: a coroutine that waits for game seconds or for the next frame.
//   Task Blink() { co_await Wait(0.5f); Hide(); co_await NextFrame(); Show(); }
class Task {
public:
    struct promise_type {
        enum class WaitKind { None, Seconds, Frame };
        WaitKind kind = WaitKind::None;
        float seconds = 0.0f;
        // An exception leaving the body is kept here and does not reach the code that resumed it,
        // which has to look here.
        std::exception_ptr error;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Staying suspended at the end keeps the frame alive, so done() and the stored error can
        // still be read.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    Handle handle() const { return handle_; }
    // An empty or moved-from Task counts as done.
    bool done() const { return !handle_ || handle_.done(); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

struct Wait {
    float seconds;
    explicit Wait(float s) : seconds(s) {}
    // Wait(0) suspends too.
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        h.promise().kind = Task::promise_type::WaitKind::Seconds;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        h.promise().kind = Task::promise_type::WaitKind::Frame;
    }
    void await_resume() const noexcept {}
};

}  // namespace rh
