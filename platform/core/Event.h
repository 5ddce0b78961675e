#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Object.h"

namespace rh {

// A named list of listeners called in the order they were added. A listener bound to an
// engine object is skipped once that object is gone.
template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;

    void AddListener(Fn fn) { listeners_.push_back({std::move(fn), {}, false}); }

    template <class C>
    void AddListener(C* owner, void (C::*method)(Args...)) {
        const Object* base = owner;
        listeners_.push_back(
            {[owner, method](Args... a) { (owner->*method)(a...); }, base->Life(), true});
    }

    void RemoveAllListeners() { listeners_.clear(); }

    void Invoke(Args... args) {
        // Copy: a listener may add listeners while the event runs.
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            if (l.bound) {
                auto life = l.owner.lock();
                if (!life || !life->object) continue;
            }
            l.fn(args...);
        }
    }

private:
    struct Listener {
        Fn fn;
        std::weak_ptr<Liveness> owner;
        bool bound;
    };
    std::vector<Listener> listeners_;
};

}  // namespace rh
