#pragma once
#include <functional>
#include <vector>

#include "platform/input/InputActionCallbackContext.h"

namespace rh {

// An action's started, performed or canceled notification. Listeners are called in the order
// added; those added for an owner can be removed together, also from inside a listener.
class InputActionEvent {
public:
    using Handler = std::function<void(const InputActionCallbackContext&)>;

    void Add(Handler handler) { Add(nullptr, std::move(handler)); }
    void Add(const void* owner, Handler handler);
    void RemoveOwner(const void* owner);
    void Invoke(const InputActionCallbackContext& context);
    size_t size() const;

private:
    struct Listener {
        const void* owner;
        Handler handler;
        bool live;
    };
    void Compact();

    std::vector<Listener> listeners_;
    int invoking_ = 0;
};

}  // namespace rh
