#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Coroutine.h"
#include "platform/core/Object.h"

namespace rh {

class Behaviour;
class Log;

// Timed calls by name and timed sequences, all on game time, owned by a component.
class Scheduler {
public:
    void AddTimer(Behaviour& owner, std::string key, std::function<void()> fn, double now,
                  float first, float period);
    void CancelTimers(const Behaviour& owner, const std::string& key);
    void CancelAllTimers(const Behaviour& owner);
    bool HasTimer(const Behaviour& owner, const std::string& key) const;

    void StartSequence(Behaviour& owner, Task task, double now, int64_t frame, Log& log);
    void StopSequences(const Behaviour& owner);
    void StopSequencesOf(const void* gameObject);

    // Runs what is due at game time `now` in frame `frame`.
    void RunTimers(double now, Log& log);
    void RunSequences(double now, int64_t frame, Log& log);

private:
    struct Timer {
        uint64_t id;
        const Behaviour* ownerKey;
        std::weak_ptr<Liveness> owner;
        std::string key;
        std::function<void()> fn;
        double due;
        float period;  // < 0: once
        bool cancelled = false;
    };
    struct Sequence {
        const Behaviour* ownerKey;
        std::weak_ptr<Liveness> owner;
        Task task;
        double wakeTime = 0;
        int64_t wakeFrame = 0;
        bool stopped = false;
    };
    // Resumes once; returns false when the sequence has ended.
    bool Step(Sequence& s, double now, int64_t frame, Log& log);
    static bool OwnerRunsSequences(const Sequence& s);

    std::vector<Timer> timers_;
    std::vector<std::unique_ptr<Sequence>> sequences_;
    uint64_t nextTimerId_ = 1;
};

}  // namespace rh
