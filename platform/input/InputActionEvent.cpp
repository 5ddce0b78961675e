/*
 * Keeps listeners in order and calls them in a way that tolerates adding, removing and nested
 * invoking from inside a listener. Removal only clears the live flag; Compact erases the entries
 * once no call is running.
 */
#include "platform/input/InputActionEvent.h"

#include <algorithm>

namespace rh {

void InputActionEvent::Add(const void* owner, Handler handler) {
    listeners_.push_back({owner, std::move(handler), true});
}

void InputActionEvent::RemoveOwner(const void* owner) {
    for (Listener& l : listeners_)
        if (l.owner == owner) l.live = false;
    if (invoking_ == 0) Compact();
}

void InputActionEvent::Invoke(const InputActionCallbackContext& context) {
    // A depth rather than a flag: only the outermost call may erase entries, since erasing would
    // shift the indices an outer loop is using.
    ++invoking_;
    // Listeners added during the call wait for the next one.
    size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
        if (!listeners_[i].live) continue;
        Handler handler = listeners_[i].handler;  // the vector may grow while it runs
        handler(context);
    }
    if (--invoking_ == 0) Compact();
}

size_t InputActionEvent::size() const {
    return std::count_if(listeners_.begin(), listeners_.end(),
                         [](const Listener& l) { return l.live; });
}

void InputActionEvent::Compact() {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Listener& l) { return !l.live; }),
                     listeners_.end());
}

}  // namespace rh
