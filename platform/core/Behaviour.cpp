/*
 * Hands a component's timers, sequences and rest requests to the engine it is bound to, passing
 * the component itself as their owner. Until BindTo has run the engine pointer is null, so a
 * component's constructor must not use these calls; SetEnabled and isActiveAndEnabled check for
 * that state themselves.
 */
#include "platform/core/Behaviour.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace rh {

Behaviour::~Behaviour() = default;

// Reached only by components whose class has no hook of its own.
void Behaviour::Update() {
    // The engine reads this flag straight after the call and then drops the component from its
    // update list, so an override that calls the base version is dropped as well.
    baseUpdate = true;
}
void Behaviour::FixedUpdate() {
    baseFixedUpdate = true;
}

Transform& Behaviour::transform() const {
    return gameObject_->transform();
}
Engine& Behaviour::engine() const {
    return *engine_;
}
Time& Behaviour::time() const {
    return engine_->time();
}
Log& Behaviour::log() const {
    return engine_->log();
}

void Behaviour::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // The flag is stored first because the engine's Wake reads enabled() before it runs OnEnable.
    if (engine_) engine_->OnEnabledChanged(*this, e);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Behaviour::AddTimer(std::string key, std::function<void()> fn, float first, float period) {
    engine_->scheduler().AddTimer(*this, std::move(key), std::move(fn), engine_->time().time, first,
                                  period);
}

void Behaviour::CancelTimers(const std::string& key) {
    engine_->scheduler().CancelTimers(*this, key);
}

bool Behaviour::HasTimer(const std::string& key) const {
    return engine_->scheduler().HasTimer(*this, key);
}

void Behaviour::RestFixedUpdates(int steps) {
    engine_->RestFixedUpdate(*this, steps);
}

void Behaviour::CancelInvoke() {
    engine_->scheduler().CancelAllTimers(*this);
}

void Behaviour::StartCoroutine(Task task) {
    // On refusal the task is destroyed on return, with none of its body run, since a Task starts
    // suspended.
    if (!gameObject_->activeInHierarchy()) {
        engine_->log().Warning("cannot start a timed sequence on inactive " + gameObject_->name);
        return;
    }
    engine_->scheduler().StartSequence(*this, std::move(task), engine_->time().time,
                                       engine_->time().frameCount, engine_->log());
}

void Behaviour::StopAllCoroutines() {
    engine_->scheduler().StopSequences(*this);
}

}  // namespace rh
