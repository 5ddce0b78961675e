#pragma once
#include <memory>
#include <type_traits>

#include "platform/core/Object.h"

namespace rh {

// A safe handle to an engine object: it reads empty once the object has been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Reset(object); }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) {
        Reset(other.get());
    }

    void Reset(T* object = nullptr) {
        if (!object) {
            life_.reset();
            ptr_ = nullptr;
            return;
        }
        life_ = static_cast<const Object*>(object)->Life();
        ptr_ = object;
    }

    T* get() const { return life_ && life_->object ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    std::shared_ptr<Liveness> life_;
    T* ptr_ = nullptr;
};

}  // namespace rh
