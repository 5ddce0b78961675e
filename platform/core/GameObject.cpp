/*
 * Keeps a game object's layer, component list and effective active state in step with the engine.
 * A change to the object's own flag or its parent recomputes the cached state here, then down
 * through the children, and the engine hears only of objects whose state flipped.
 */
#include "platform/core/GameObject.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace rh {

GameObject::GameObject(Engine& engine, std::string n)
    : name(std::move(n)), engine_(&engine), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
    const int next = std::clamp(layer, 0, 31);
    if (next == layer_) return;
    layer_ = next;
    transform_.NoteChange();
}

Behaviour* GameObject::Attach(std::unique_ptr<Behaviour> c) {
    Behaviour* raw = c.get();
    // Bound first, so the engine is handed a component that already knows its object.
    raw->BindTo(*this, *engine_);
    components_.push_back(std::move(c));
    engine_->OnComponentAdded(*raw);
    return raw;
}

std::unique_ptr<Behaviour> GameObject::DetachComponent(Behaviour* c) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() != c) continue;
        auto owned = std::move(*it);
        components_.erase(it);
        return owned;
    }
    return nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
}

void GameObject::OnParentChanged() {
    engine_->NoteHierarchyChange();
    RefreshActiveInHierarchy();
}

void GameObject::RefreshActiveInHierarchy() {
    Transform* p = transform_.parent();
    // Reads the parent's cached value, so parents must refresh before their children.
    bool now = activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        engine_->OnActiveChanged(*this, now);
    }
    for (Transform* c : transform_.children()) c->gameObject().RefreshActiveInHierarchy();
}

}  // namespace rh
