/*
 * Holds timed calls and coroutine sequences for components and runs the due ones when handed the
 * current game time and frame. Cancelling and stopping only set flags; the entries are erased at
 * the end of RunTimers and RunSequences, so a running callback can cancel or stop without
 * upsetting the loop. Before running an entry, both loops check the owner's liveness record.
 */
#include "platform/core/Scheduler.h"

#include <algorithm>

#include "platform/core/Behaviour.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace rh {

void Scheduler::AddTimer(Behaviour& owner, std::string key, std::function<void()> fn, double now,
                         float first, float period) {
    // A negative first delay counts as zero. A timer added from inside a timed call waits for the
    // next RunTimers even when due now.
    timers_.push_back({nextTimerId_++, &owner, owner.Life(), std::move(key), std::move(fn),
                       now + std::max(0.0f, first), period});
}

void Scheduler::CancelTimers(const Behaviour& owner, const std::string& key) {
    for (auto& t : timers_)
        if (t.ownerKey == &owner && t.key == key) t.cancelled = true;
}

void Scheduler::CancelAllTimers(const Behaviour& owner) {
    for (auto& t : timers_)
        if (t.ownerKey == &owner) t.cancelled = true;
}

bool Scheduler::HasTimer(const Behaviour& owner, const std::string& key) const {
    for (auto& t : timers_)
        if (t.ownerKey == &owner && t.key == key && !t.cancelled && !t.owner.expired()) return true;
    return false;
}

void Scheduler::RunTimers(double now, Log& log) {
    // Only timers that existed when the check began may run in it; each runs at most once.
    uint64_t lastId = nextTimerId_;
    // Walks by index because a callback may grow the vector, which would invalidate iterators.
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].id >= lastId) continue;
        if (timers_[i].cancelled || timers_[i].due > now) continue;
        auto life = timers_[i].owner.lock();
        if (!life || !life->object) {
            timers_[i].cancelled = true;
            continue;
        }
        // Settled before the call: inside its own callback a one-shot already reads as gone in
        // HasTimer, and a repeating timer that cancels itself stays cancelled.
        if (timers_[i].period < 0)
            timers_[i].cancelled = true;
        else
            timers_[i].due += std::max(timers_[i].period, 1e-4f);
        std::function<void()> fn = timers_[i].fn;  // the call may add timers and move the vector
        try {
            fn();
        } catch (const std::exception& e) {
            log.Error(std::string("timed call failed: ") + e.what());
        }
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const Timer& t) { return t.cancelled || t.owner.expired(); }),
                  timers_.end());
}

void Scheduler::StartSequence(Behaviour& owner, Task task, double now, int64_t frame, Log& log) {
    // Resuming a finished coroutine is undefined behaviour, so such a task is dropped here.
    if (task.done()) return;
    auto s = std::make_unique<Sequence>();
    s->ownerKey = &owner;
    s->owner = owner.Life();
    s->task = std::move(task);
    // A sequence runs up to its first wait at once, as a call would.
    if (Step(*s, now, frame, log)) sequences_.push_back(std::move(s));
}

bool Scheduler::Step(Sequence& s, double now, int64_t frame, Log& log) {
    auto h = s.task.handle();
    // Cleared before resuming, so a Seconds left by the previous wait isn't taken for the new one.
    h.promise().kind = Task::promise_type::WaitKind::None;
    h.resume();
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& e) {
            log.Error(std::string("timed sequence failed: ") + e.what());
        } catch (...) {
            log.Error("timed sequence failed");
        }
        return false;
    }
    if (h.done()) return false;
    if (h.promise().kind == Task::promise_type::WaitKind::Seconds) {
        // Both limits must pass: a 0.5 second wait begun at time 2.0 in frame 100 resumes at 2.5
        // or later, and not before frame 101.
        s.wakeTime = now + h.promise().seconds;
        s.wakeFrame = frame + 1;  // a wait never ends within the frame it began in
    } else {
        s.wakeTime = now;
        s.wakeFrame = frame + 1;
    }
    return true;
}

bool Scheduler::OwnerRunsSequences(const Sequence& s) {
    auto life = s.owner.lock();
    if (!life || !life->object || s.stopped) return false;
    // An owner inactive in the hierarchy ends its sequences rather than pausing them, since
    // RunSequences marks them stopped on a false result.
    return s.ownerKey->gameObject().activeInHierarchy();
}

void Scheduler::RunSequences(double now, int64_t frame, Log& log) {
    // The count is fixed first because a step may start new sequences, which have already run to
    // their first wait. The unique_ptr elements keep `s` valid if the vector grows.
    size_t count = sequences_.size();
    for (size_t i = 0; i < count; ++i) {
        Sequence& s = *sequences_[i];
        if (!OwnerRunsSequences(s)) {
            s.stopped = true;
            continue;
        }
        if (frame < s.wakeFrame || now < s.wakeTime) continue;
        if (!Step(s, now, frame, log)) s.stopped = true;
    }
    sequences_.erase(std::remove_if(sequences_.begin(), sequences_.end(),
                                    [](const auto& s) { return s->stopped || s->owner.expired(); }),
                     sequences_.end());
}

void Scheduler::StopSequences(const Behaviour& owner) {
    // A sequence that calls this on itself still runs on to its next wait.
    for (auto& s : sequences_)
        if (s->ownerKey == &owner) s->stopped = true;
}

void Scheduler::StopSequencesOf(const void* gameObject) {
    for (auto& s : sequences_)
        if (!s->owner.expired() && &s->ownerKey->gameObject() == gameObject) s->stopped = true;
}

}  // namespace rh
