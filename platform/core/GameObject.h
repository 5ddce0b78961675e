#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace rh {

class Engine;

// An object of the scene: a name, a tag, a layer, an active flag, a transform and the
// components it owns. The engine owns every game object.
class GameObject : public Object {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";

    int layer() const { return layer_; }
    void SetLayer(int layer);

    Engine& engine() const { return *engine_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = MakeComponent<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Behaviour* AddComponent(std::unique_ptr<Behaviour> c) { return Attach(std::move(c)); }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = c->As<T>(); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = c->As<T>(); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects only when asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (includeInactive || activeInHierarchy_)
            if (T* t = GetComponent<T>()) return t;
        for (Transform* c : transform_.children())
            if (T* t = c->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Behaviour>>& components() const { return components_; }

private:
    // Hierarchy and lifetime bookkeeping: the engine's and the transform's alone.
    friend class Engine;
    friend class Transform;
    void OnParentChanged();
    void RefreshActiveInHierarchy();
    std::unique_ptr<Behaviour> DetachComponent(Behaviour* c);
    bool persistent = false;  // survives scene loads (set on a root by DontDestroyOnLoad)
    size_t engineSlot = 0;    // its place in the engine's object list
    bool released = false;    // taken into a destroy batch; freed at its end

    Behaviour* Attach(std::unique_ptr<Behaviour> c);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (includeInactive || activeInHierarchy_)
            for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* c : transform_.children())
            c->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    Engine* engine_;
    Transform transform_;
    std::vector<std::unique_ptr<Behaviour>> components_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
};

}  // namespace rh
