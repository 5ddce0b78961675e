#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/EngineContent.h"
#include "platform/core/EngineSystem.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/HookList.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Scheduler.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"

namespace rh {

class Template;

// One running game: its objects, clock, facilities, scenes and assets. Nothing in the
// engine is global, so tests can run several engines side by side.
class Engine {
public:
    // Without a content maker the engine has no assets (a bare engine for tests of the core).
    explicit Engine(Settings settings = {}, ContentMaker makeContent = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Time& time() { return time_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    Settings& settings() { return settings_; }
    SceneManager& scenes() { return scenes_; }
    Scheduler& scheduler() { return scheduler_; }
    AssetDatabase& assets() { return content().assets(); }
    ComponentRegistry& registry() { return content().registry(); }

    // Facilities, stepped in the order added.
    template <class S>
    S* AddSystem(std::unique_ptr<S> system) {
        S* raw = system.get();
        raw->Attach(*this);
        systems_.push_back(std::move(system));
        systemIndex_.clear();  // a lookup that found nothing may find this one now
        return raw;
    }
    // Keyed by the address of the type's type_info: a type_index would hash and compare the
    // type's name. The first lookup of a type casts over the systems; later ones find the
    // answer (nothing included) in the index.
    template <class S>
    S* System() const {
        const std::type_info* key = &typeid(S);
        auto it = systemIndex_.find(key);
        if (it != systemIndex_.end()) return static_cast<S*>(it->second);
        S* found = nullptr;
        for (auto& s : systems_)
            if ((found = dynamic_cast<S*>(s.get()))) break;
        systemIndex_.emplace(key, found);
        return found;
    }

    // Ends the frame loop after the current frame (the game's quit).
    void RequestQuit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    // Runs one frame of `unscaledDt` real seconds.
    void RunFrame(float unscaledDt);
    // Thread-safe: runs `fn` on the main thread at the start of the next frame.
    void Post(std::function<void()> fn);

    // Objects.
    GameObject* CreateGameObject(const std::string& name, GameObject* parent = nullptr);
    GameObject* Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
    void Destroy(GameObject* go, float delay = 0.0f);
    void Destroy(Behaviour* component);
    void DontDestroyOnLoad(GameObject* go);
    // At once, hooks included; for loaders and tests, never during a frame's iteration.
    void DestroyImmediate(GameObject* go) {
        if (go) DestroyNow({go});
    }
    // Loads a scene file now (tests and start-up); during play use scenes().LoadScene.
    bool LoadSceneNow(int index);

    // Finding; only active objects unless said otherwise.
    GameObject* Find(const std::string& nameOrPath) const;
    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    // The earliest created component of type T (or derived from it; T may be an interface a
    // component implements). Components are indexed by their class, so a search costs one
    // cast per class, not one per object.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        static_assert(std::is_polymorphic_v<T>, "find components by their class or interface");
        if constexpr (std::is_final_v<T> && std::is_base_of_v<Behaviour, T>) {
            // Nothing derives from a final class: its own list is the whole answer.
            auto it = byType_.find(&typeid(T));
            if (it == byType_.end()) return nullptr;
            for (Behaviour* b : it->second.objects)
                if (Findable(*b, includeInactive)) return static_cast<T*>(b);
            return nullptr;
        }
        T* best = nullptr;
        uint64_t bestId = UINT64_MAX;
        for (auto& [type, index] : byType_) {
            if (index.objects.empty() || !index.objects.front()->template As<T>()) continue;
            for (Behaviour* b : index.objects) {  // in creation order
                if (b->InstanceId() >= bestId) break;
                if (!Findable(*b, includeInactive)) continue;
                best = b->As<T>();
                bestId = b->InstanceId();
                break;
            }
        }
        return best;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        static_assert(std::is_base_of_v<Behaviour, T>, "find components by their class");
        std::vector<T*> out;
        for (auto& [type, index] : byType_) {
            if (index.objects.empty() || !index.objects.front()->template As<T>()) continue;
            for (Behaviour* b : index.objects)
                if (Findable(*b, includeInactive)) out.push_back(b->As<T>());
        }
        std::sort(out.begin(), out.end(),
                  [](const T* a, const T* b) { return a->InstanceId() < b->InstanceId(); });
        return out;
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // How many components the frame loop calls each frame and each fixed step.
    size_t UpdateCount() const { return updates_.listed(); }
    size_t FixedUpdateCount() const { return fixedUpdates_.listed(); }
    size_t ObjectCount() const { return objects_.size(); }

    // Skips c's FixedUpdate in the next `steps` fixed steps.
    void RestFixedUpdate(Behaviour& c, int steps);

    // Bumped whenever objects or components come or go, turn on or off, or change parent:
    // a facility that keeps a walk of the scene (the UI's hit order) redoes it only then.
    uint64_t hierarchyVersion() const { return hierarchyVersion_; }
    void NoteHierarchyChange() { ++hierarchyVersion_; }

    // A hook that throws is logged and the frame goes on.
    template <class F>
    void Guard(Behaviour& c, const char* hook, F&& f);

private:
    // What game objects and components tell the engine of themselves.
    friend class GameObject;
    friend class Behaviour;
    void OnComponentAdded(Behaviour& c);
    void OnActiveChanged(GameObject& go, bool nowActive);
    void OnEnabledChanged(Behaviour& c, bool enabled);

    // Batches of new objects wake together once fully built (ConstructionBatch).
    friend class ConstructionBatch;
    void BeginConstruction() { ++constructing_; }
    void EndConstruction();
    static void CollectSubtree(GameObject& go, std::vector<GameObject*>& out);

    void RunStarts();
    void RunFixedSteps();
    void RunUpdates();
    void ProcessDestroys();
    void ProcessSceneLoad();
    // Every object of the subtrees in one pass: hooks, then indexes and lists, then memory.
    void DestroyNow(const std::vector<GameObject*>& roots);
    void ReleaseObjects(const std::vector<GameObject*>& dead);
    std::vector<GameObject*> Roots(bool withPersistent) const;
    void Wake(Behaviour& c);
    void CompactHookLists();
    EngineContent& content();

    Settings settings_;
    Time time_;
    Log log_;
    Random random_;
    SceneManager scenes_;
    Scheduler scheduler_;
    std::unique_ptr<EngineContent> content_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    mutable std::unordered_map<const std::type_info*, void*> systemIndex_;  // S* as found

    static bool Findable(const Behaviour& b, bool includeInactive) {
        return !b.IsDestroying() && !b.gameObject().IsDestroying() &&
               (includeInactive || b.gameObject().activeInHierarchy());
    }
    void Unlist(Behaviour* c);
    void Forget(const std::vector<Behaviour*>& released);

    std::vector<std::unique_ptr<GameObject>> objects_;
    // A class's components in creation order, and the casts they share.
    struct ClassIndex {
        ClassCasts casts;
        std::vector<Behaviour*> objects;
    };
    // By the address of the class's type_info (no name hashed or compared).
    std::unordered_map<const std::type_info*, ClassIndex> byType_;
    // Only components with an Update (FixedUpdate) of their own stay listed past one frame.
    HookList updates_{&Behaviour::updateSlot};
    HookList fixedUpdates_{&Behaviour::fixedUpdateSlot};
    std::vector<Behaviour*> pendingStart_;
    std::vector<Behaviour*> pendingWake_;
    int constructing_ = 0;
    uint64_t hierarchyVersion_ = 0;
    double fixedAccumulator_ = 0.0;
    bool quit_ = false;

    struct DelayedDestroy {
        Ref<GameObject> target;
        double due;
    };
    std::vector<DelayedDestroy> delayed_;
    std::vector<Ref<GameObject>> toDestroy_;
    std::vector<Behaviour*> componentsToDestroy_;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
};

template <class F>
void Engine::Guard(Behaviour& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        log_.Error(std::string(hook) + " of " + c.gameObject().name + " failed: " + e.what());
    }
}

}  // namespace rh
