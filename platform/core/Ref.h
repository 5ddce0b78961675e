#pragma once
#include <memory>
#include <type_traits>

#include "platform/core/Object.h"

namespace rh {

// A safe handle to an engine object, or to an interface one implements: it reads empty once
// the object has been destroyed.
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
        const Object* engineObject = ObjectOf(object);
        if (!engineObject) {  // an interface implemented outside the engine's objects
            life_.reset();
            ptr_ = nullptr;
            return;
        }
        life_ = engineObject->Life();
        ptr_ = object;
    }

    T* get() const { return life_ && life_->object ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    static const Object* ObjectOf(const T* object) {
        if constexpr (std::is_base_of_v<Object, T>)
            return object;
        else
            return dynamic_cast<const Object*>(object);
    }

    std::shared_ptr<Liveness> life_;
    T* ptr_ = nullptr;
};

}  // namespace rh
