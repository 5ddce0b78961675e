#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/core/ClassCasts.h"
#include "platform/core/Coroutine.h"
#include "platform/core/Object.h"

namespace rh {

class Engine;
class GameObject;
class Transform;
class Collider;
class Log;
struct Time;

// Base of every component. The engine calls the hooks at the moments of the frame:
// Awake when created (or first activated), OnEnable/OnDisable, Start before the first frame the
// component sees, Update every frame, FixedUpdate every physics step, OnTriggerEnter after the
// step in which a body entered a trigger, OnDestroy when it goes.
class Behaviour : public Object {
public:
    ~Behaviour() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void FixedUpdate();
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnDestroy() {}
    // Lower runs first among Awake (in one load), Start, FixedUpdate and Update.
    virtual int ExecutionOrder() const { return 0; }
    // Components that never update can say so; the frame loop then skips them.
    virtual bool WantsUpdate() const { return true; }

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    Engine& engine() const;
    Time& time() const;
    Log& log() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;

    // Timed calls by name (the method), on game time.
    template <class C>
    void Invoke(void (C::*method)(), float delay) {
        AddTimer(MethodKey(method), Bind(method), delay, -1.0f);
    }
    template <class C>
    void InvokeRepeating(void (C::*method)(), float first, float period) {
        AddTimer(MethodKey(method), Bind(method), first, period);
    }
    template <class C>
    void CancelInvoke(void (C::*method)()) {
        CancelTimers(MethodKey(method));
    }
    template <class C>
    bool IsInvoking(void (C::*method)()) const {
        return HasTimer(MethodKey(method));
    }
    void CancelInvoke();  // every timed call of this component

    // Its FixedUpdate is not called in the next `steps` fixed steps: for work that can wait
    // and catch up (time().fixedStepCount tells how many steps went by).
    void RestFixedUpdates(int steps);

    // Timed sequences; they end with the component's object.
    void StartCoroutine(Task task);
    void StopAllCoroutines();

    const char* TypeName() const { return typeid(*this).name(); }
    // This component as T (its class, a base or an interface it implements), or null. Once
    // the engine has it, the answer comes from its class's learned casts.
    template <class T>
    T* As() {
        return casts_ ? casts_->Cast<T>(this) : dynamic_cast<T*>(this);
    }
    template <class T>
    const T* As() const {
        return const_cast<Behaviour*>(this)->As<T>();
    }
    // Start has run (the component has seen a frame).
    bool hasStarted() const { return started; }

    // Set where the class is known at creation: whether it defines Update and FixedUpdate
    // itself. A component created without it is listed for both and leaves a list the first
    // time it reaches the empty base hook.
    void DeclareHooks(bool update, bool fixedUpdate) {
        mayUpdate = update;
        mayFixedUpdate = fixedUpdate;
    }

private:
    // Engine-internal state: only the engine steps a component through its hooks.
    friend class Engine;
    friend class GameObject;
    void BindTo(GameObject& go, Engine& engine) {
        gameObject_ = &go;
        engine_ = &engine;
    }
    bool awoken = false;
    bool started = false;
    bool enabledCalled = false;  // OnEnable ran and OnDisable has not
    bool released = false;       // its destroy ran; about to be freed
    // Places in the frame loop's hook lists, and whether the base (empty) hook was reached:
    // a component that has no Update of its own leaves the list after its first frame.
    size_t updateSlot = static_cast<size_t>(-1);
    size_t fixedUpdateSlot = static_cast<size_t>(-1);
    bool baseUpdate = false;
    bool baseFixedUpdate = false;
    bool mayUpdate = true;
    bool mayFixedUpdate = true;

    template <class C>
    static std::string MethodKey(void (C::*method)()) {
        std::string key(typeid(C).name());
        key.append(reinterpret_cast<const char*>(&method), sizeof(method));
        return key;
    }
    template <class C>
    std::function<void()> Bind(void (C::*method)()) {
        C* self = static_cast<C*>(this);
        return [self, method] { (self->*method)(); };
    }
    void AddTimer(std::string key, std::function<void()> fn, float first, float period);
    void CancelTimers(const std::string& key);
    bool HasTimer(const std::string& key) const;

    GameObject* gameObject_ = nullptr;
    Engine* engine_ = nullptr;
    ClassCasts* casts_ = nullptr;  // its class's, kept by the engine
    bool enabled_ = true;
};

using Component = Behaviour;

// A component of class T with its hooks declared: T defines a hook when its own class or a
// base between it and Behaviour overrides it.
template <class T, class... A>
std::unique_ptr<T> MakeComponent(A&&... args) {
    static_assert(std::is_base_of_v<Behaviour, T>, "components derive from Behaviour");
    using Hook = void (Behaviour::*)();
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    c->DeclareHooks(!std::is_same_v<decltype(&T::Update), Hook>,
                    !std::is_same_v<decltype(&T::FixedUpdate), Hook>);
    return c;
}

}  // namespace rh
