/*
 * Runs the frame loop and the life cycle of objects and components. A new component goes from
 * OnComponentAdded to Wake, at once or by way of pendingWake_ while a construction batch is open,
 * and from there through pendingStart_ to its Start. Destroy only marks and queues; the memory
 * goes late in the frame, once the loops over the hook lists are done. Teardown keeps one order:
 * hooks, then indexes and lists, then memory, because clearing the indexes still reads the dying
 * components.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/SceneBuilder.h"

namespace rh {

Engine::Engine(Settings settings)
    : settings_(std::move(settings)),
      assets_(std::make_unique<AssetDatabase>(*this)),
      registry_(std::make_unique<ComponentRegistry>()) {
    // Seeded only on request; otherwise random_ keeps its own initial state.
    if (settings_.Has("seed")) random_.Seed(static_cast<uint32_t>(settings_.GetInt("seed")));
    if (settings_.GetBool("quiet")) log_.SetEcho(false);
    if (settings_.GetBool("verbose")) log_.SetConsoleLevel(Log::Level::Debug);
    SetAssetRoot(settings_.Get("assets", std::string(ROADHOP_SOURCE_DIR) + "/assets"));
}

Engine::~Engine() {
    // Objects go first: their OnDestroy may still reach the facilities.
    DestroyNow(Roots(true));
    // Frees objects a hook created during the teardown, which were not among the roots gathered
    // before it.
    objects_.clear();
    systems_.clear();
}

void Engine::SetAssetRoot(const std::string& root) {
    assets_->SetRoot(root);
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::RunFrame(float unscaledDt) {
    // NaN, infinite and negative steps become 0. With 0.5 s passed, a maximum of 0.1 and a scale
    // of 0.5, realDeltaTime is 0.5, unscaledDeltaTime 0.1 and deltaTime 0.05.
    time_.realDeltaTime = std::isfinite(unscaledDt) ? std::max(unscaledDt, 0.0f) : 0.0f;
    time_.unscaledDeltaTime = std::clamp(time_.realDeltaTime, 0.0f, time_.maximumDeltaTime);
    time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
    time_.unscaledTime += time_.unscaledDeltaTime;
    time_.time += time_.deltaTime;

    std::vector<std::function<void()>> posted;
    {
        // The calls are taken under the lock but run after it is released, so a posted call may
        // itself Post without deadlock; the new one runs next frame.
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    for (auto& fn : posted) fn();

    for (auto& s : systems_) s->BeginFrame();
    RunStarts();
    RunFixedSteps();
    RunUpdates();
    // Timed calls stand still while the game time does (a pause sets the scale to 0).
    if (time_.timeScale > 0.0f) scheduler_.RunTimers(time_.time, log_);
    // Sequences get both the game time and the frame count because they wait on either. They are
    // run during a pause as well.
    scheduler_.RunSequences(time_.time, time_.frameCount, log_);
    ProcessDestroys();
    for (auto& s : systems_) s->EndFrame();
    // After drawing: a loading panel shown this frame is on screen while the load runs, and
    // the new scene is first drawn once its components have started.
    ProcessSceneLoad();
    ++time_.frameCount;
}

void Engine::CompactHookLists() {
    updates_.Compact();
    fixedUpdates_.Compact();
}

std::vector<GameObject*> Engine::Roots(bool withPersistent) const {
    std::vector<GameObject*> roots;
    // Only the root's own persistent flag counts; its children stay or go with it.
    for (auto& go : objects_)
        if (!go->transform().parent() && (withPersistent || !go->persistent))
            roots.push_back(go.get());
    return roots;
}

void Engine::RunStarts() {
    // A Start may create components that need a Start too; they are picked up in the next round of
    // the same frame. After 16 rounds the rest wait for the next frame, so an endless chain cannot
    // hang the loop.
    for (int round = 0; round < 16 && !pendingStart_.empty(); ++round) {
        std::vector<Behaviour*> batch;
        batch.swap(pendingStart_);
        std::stable_sort(batch.begin(), batch.end(), [](Behaviour* a, Behaviour* b) {
            return a->ExecutionOrder() < b->ExecutionOrder();
        });
        for (Behaviour* c : batch) {
            // A component switched off and on before its Start is queued twice, and the started
            // flag stops the second call. One that is inactive now is dropped; Wake queues it
            // again when it is next enabled.
            if (c->started || c->IsDestroying() || !c->isActiveAndEnabled()) continue;
            c->started = true;
            Guard(*c, "Start", [&] { c->Start(); });
        }
    }
}

void Engine::RunFixedSteps() {
    // Time left over from earlier frames counts too: with h at 0.02 and 0.05 accumulated, two
    // steps run and 0.01 is carried on. The small tolerance in the loop test keeps rounding from
    // pushing a due step into the next frame.
    fixedAccumulator_ += time_.deltaTime;
    const float h = time_.fixedDeltaTime;
    float frameDelta = time_.deltaTime;
    // A pause taken earlier in this frame (a clicked button) already holds the physics.
    while (time_.timeScale > 0.0f && fixedAccumulator_ >= h * (1.0 - 1e-5)) {
        fixedAccumulator_ -= h;
        time_.inFixedStep = true;
        // Inside a step deltaTime reads as the step length, so hooks can use it in either loop;
        // the frame's value is put back afterwards.
        time_.deltaTime = h;
        // Taken before the loop, so components appended by a hook wait for the next step.
        const size_t count = fixedUpdates_.size();
        for (size_t i = 0; i < count; ++i) {
            if (fixedUpdates_.Resting(i, time_.fixedStepCount)) continue;
            Behaviour* c = fixedUpdates_[i];
            if (!c || !c->started || !c->isActiveAndEnabled()) continue;
            Guard(*c, "FixedUpdate", [&] { c->FixedUpdate(); });
            if (c->baseFixedUpdate) fixedUpdates_.Remove(c);
        }
        // Three separate loops: every system has finished one phase before any system begins the
        // next.
        for (auto& s : systems_) s->BeforeFixedStep();
        for (auto& s : systems_) s->FixedStep(h);
        for (auto& s : systems_) s->AfterFixedStep();
        time_.fixedTime += h;
        ++time_.fixedStepCount;
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
        if (time_.timeScale <= 0.0f) break;
    }
    // The tolerance can let a step take slightly more than was there; the tiny debt is dropped.
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::RunUpdates() {
    const size_t count = updates_.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* c = updates_[i];
        if (!c || !c->started || !c->isActiveAndEnabled()) continue;
        Guard(*c, "Update", [&] { c->Update(); });
        // The flag marks a component without an Update of its own, so it leaves the list after
        // this one call.
        if (c->baseUpdate) updates_.Remove(c);
    }
}

GameObject* Engine::CreateGameObject(const std::string& name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, name));
    GameObject* go = objects_.back().get();
    // The slot must match the index in objects_; ReleaseObjects finds the object by it.
    go->engineSlot = objects_.size() - 1;
    if (parent) go->transform().SetParent(&parent->transform(), false);
    return go;
}

GameObject* Engine::Instantiate(const Template& t, const Vector3& position,
                                const Quaternion& rotation, Transform* parent) {
    return SceneBuilder(*this).Spawn(t, &position, &rotation, parent);
}

GameObject* Engine::Instantiate(const Template& t, Transform* parent) {
    return SceneBuilder(*this).Spawn(t, nullptr, nullptr, parent);
}

void Engine::EndConstruction() {
    // An inner batch only lowers the count; the wake happens when the outermost one closes.
    if (--constructing_ > 0) return;
    std::vector<Behaviour*> batch;
    batch.swap(pendingWake_);
    std::stable_sort(batch.begin(), batch.end(), [](Behaviour* a, Behaviour* b) {
        return a->ExecutionOrder() < b->ExecutionOrder();
    });
    // Objects inactive at this point are passed over. Their components wake through
    // OnActiveChanged when they are switched on.
    for (Behaviour* c : batch)
        if (!c->IsDestroying() && c->gameObject().activeInHierarchy()) Wake(*c);
}

// With fixedStepCount at 10 and steps at 3, a call from inside a step gives 14, so steps 11 to 13
// are skipped; between steps it gives 13, which skips 10 to 12. Negative counts are taken as 0.
void Engine::RestFixedUpdate(Behaviour& c, int steps) {
    // Inside a step the rest starts with the next one.
    const int64_t next = time_.fixedStepCount + (time_.inFixedStep ? 1 : 0);
    fixedUpdates_.RestUntil(&c, next + std::max(steps, 0));
}

void Engine::Unlist(Behaviour* c) {
    updates_.Remove(c);
    fixedUpdates_.Remove(c);
}

void Engine::OnComponentAdded(Behaviour& c) {
    // Filed under the dynamic type, so the component must be fully constructed by now; inside a
    // base constructor typeid would name the base.
    ClassIndex& index = byType_[&typeid(c)];
    index.objects.push_back(&c);
    // Elements of an unordered_map keep their address when it grows, so this pointer holds as long
    // as the entry is not erased. Forget therefore empties a class's list but leaves its entry.
    c.casts_ = &index.casts;
    ++hierarchyVersion_;
    if (constructing_ > 0) {
        pendingWake_.push_back(&c);
        return;
    }
    if (c.gameObject().activeInHierarchy()) Wake(c);
}

void Engine::Wake(Behaviour& c) {
    if (!c.awoken) {
        // Set before the hook runs, so an Awake that toggles its own object cannot be entered
        // again. Being listed already does no harm: the loops skip components that have not
        // started.
        c.awoken = true;
        if (c.WantsUpdate() && c.mayUpdate) updates_.Insert(&c);
        if (c.mayFixedUpdate) fixedUpdates_.Insert(&c);
        Guard(c, "Awake", [&] { c.Awake(); });
    }
    // Checked after Awake, which may have disabled or destroyed the component. enabledCalled keeps
    // OnEnable and OnDisable strictly paired.
    if (c.enabled() && c.gameObject().activeInHierarchy() && !c.enabledCalled &&
        !c.IsDestroying()) {
        c.enabledCalled = true;
        Guard(c, "OnEnable", [&] { c.OnEnable(); });
        if (!c.started) pendingStart_.push_back(&c);
    }
}

void Engine::OnActiveChanged(GameObject& go, bool nowActive) {
    ++hierarchyVersion_;
    // Copy: a hook may add components to the object.
    std::vector<Behaviour*> comps;
    for (auto& c : go.components()) comps.push_back(c.get());
    if (nowActive) {
        // During a construction batch a component that has not woken is left for EndConstruction,
        // which wakes it with the others in execution order.
        for (Behaviour* c : comps)
            if (!(constructing_ > 0 && !c->awoken)) Wake(*c);
        return;
    }
    // Switching the object off ends its sequences; switching it on again does not restart them
    // here.
    scheduler_.StopSequencesOf(&go);
    for (Behaviour* c : comps) {
        if (!c->enabledCalled) continue;
        c->enabledCalled = false;
        Guard(*c, "OnDisable", [&] { c->OnDisable(); });
    }
}

void Engine::OnEnabledChanged(Behaviour& c, bool enabled) {
    ++hierarchyVersion_;
    if (enabled) {
        if (c.gameObject().activeInHierarchy() && !(constructing_ > 0 && !c.awoken)) Wake(c);
        return;
    }
    if (c.enabledCalled) {
        c.enabledCalled = false;
        Guard(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void Engine::Destroy(GameObject* go, float delay) {
    if (!go || go->IsDestroying()) return;
    if (delay > 0.0f) {
        // The delay runs on game time, so a pause holds it. Until it is due the object is not
        // marked and can still be found.
        delayed_.push_back({Ref<GameObject>(go), time_.time + delay});
        return;
    }
    go->MarkDestroying();
    ++hierarchyVersion_;  // a dying object is no longer found, from now on
    toDestroy_.push_back(Ref<GameObject>(go));
}

void Engine::Destroy(Behaviour* component) {
    if (!component || component->IsDestroying()) return;
    component->MarkDestroying();
    ++hierarchyVersion_;
    componentsToDestroy_.push_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    go->transform().SetParent(nullptr);  // only whole roots move across loads
    go->persistent = true;
}

void Engine::ProcessDestroys() {
    // A due target is queued and its Ref cleared, so the erase below drops the entry, along with
    // those whose target has died in the meantime.
    for (auto& d : delayed_) {
        if (d.target && d.due <= time_.time) {
            d.target->MarkDestroying();
            ++hierarchyVersion_;
            toDestroy_.push_back(d.target);
            d.target.Reset();
        }
    }
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedDestroy& d) { return !d.target; }),
                   delayed_.end());

    std::vector<Behaviour*> comps;
    comps.swap(componentsToDestroy_);
    for (Behaviour* c : comps) {
        if (c->enabledCalled) {
            c->enabledCalled = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
        if (c->awoken) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        Unlist(c);
        c->released = true;
    }
    // Must come before the detach, since Forget reads the type and the released flag of each
    // component.
    Forget(comps);
    for (Behaviour* c : comps) c->gameObject().DetachComponent(c);  // the unique_ptr dies here

    std::vector<Ref<GameObject>> list;
    // Taken only after the component hooks, so objects they destroy still go this frame. Those
    // destroyed by hooks inside DestroyNow wait for the next.
    list.swap(toDestroy_);
    std::vector<GameObject*> roots;
    for (auto& r : list)
        if (GameObject* go = r.get()) roots.push_back(go);
    if (!roots.empty()) DestroyNow(roots);
    CompactHookLists();
}

void Engine::CollectSubtree(GameObject& go, std::vector<GameObject*>& out) {
    if (go.released) return;  // a root inside another root's subtree, or an earlier batch's
    // Doubles as the visited mark, so an object queued twice, or along with its ancestor, is
    // collected once.
    go.released = true;
    out.push_back(&go);
    for (Transform* c : go.transform().children()) CollectSubtree(c->gameObject(), out);
}

void Engine::DestroyNow(const std::vector<GameObject*>& roots) {
    ++hierarchyVersion_;
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> ownRoots;
    for (GameObject* r : roots) {
        if (r->released) continue;
        ownRoots.push_back(r);
        CollectSubtree(*r, subtree);
    }
    // OnDisable runs across the whole subtree before the first OnDestroy, so no object is torn
    // down while another is still enabled.
    for (GameObject* go : subtree) {
        go->MarkDestroying();
        for (auto& c : go->components()) {
            if (!c->enabledCalled) continue;
            c->enabledCalled = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
    }
    std::vector<Behaviour*> dead;
    for (GameObject* go : subtree) {
        for (auto& c : go->components()) {
            c->MarkDestroying();
            if (c->awoken) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->released = true;
            dead.push_back(c.get());
            Unlist(c.get());
        }
    }
    Forget(dead);

    for (GameObject* r : ownRoots) {
        Transform* p = r->transform().parent();
        // A root listed before its own ancestor reaches this point with a released parent. Both
        // are freed together, so only links to surviving parents are cut.
        if (!p || p->gameObject().released) continue;
        // Detach without touching the active state of the dying subtree.
        r->transform().DetachForDestroy();
    }
    ReleaseObjects(subtree);
}

// One pass over each index and waiting list the released components are in.
void Engine::Forget(const std::vector<Behaviour*>& released) {
    if (released.empty()) return;
    // Gathering the distinct classes first means each class list is swept once, however many of
    // its components die.
    std::unordered_set<const std::type_info*> types;
    for (Behaviour* c : released) {
        const Behaviour& dying = *c;
        types.insert(&typeid(dying));
    }
    auto isReleased = [](Behaviour* b) { return b->released; };
    for (const std::type_info* t : types) std::erase_if(byType_[t].objects, isReleased);
    ++hierarchyVersion_;
    std::erase_if(pendingStart_, isReleased);
    std::erase_if(pendingWake_, isReleased);
}

// Takes the objects out of the engine's list in one pass and frees them, children first, so
// no transform outlives its parent's list.
void Engine::ReleaseObjects(const std::vector<GameObject*>& dead) {
    std::vector<size_t> slots;
    slots.reserve(dead.size());
    for (GameObject* go : dead) slots.push_back(go->engineSlot);
    // Sorted so that the lowest freed slot is in front: objects below it keep their index, and
    // only those from there on are renumbered. Freeing slots 5 and 2 renumbers from index 2.
    std::sort(slots.begin(), slots.end());
    std::vector<std::unique_ptr<GameObject>> doomed;
    doomed.reserve(slots.size());
    for (size_t slot : slots) doomed.push_back(std::move(objects_[slot]));
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o; });
    for (size_t i = slots.empty() ? objects_.size() : slots.front(); i < objects_.size(); ++i)
        objects_[i]->engineSlot = i;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) it->reset();
}

void Engine::ProcessSceneLoad() {
    if (!scenes_.HasPendingLoad()) return;
    LoadSceneNow(scenes_.TakePendingLoad());
}

bool Engine::LoadSceneNow(int index) {
    std::string error;
    // Without a document nothing has been touched yet, so the current scene simply carries on.
    const nlohmann::json* doc = assets_->LoadSceneDocument(index, error);
    if (!doc) {
        log_.Error("scene " + std::to_string(index) + " not loaded: " + error);
        return false;
    }
    // The old scene goes only once the new one is fully built, so a bad file leaves it up.
    const std::vector<GameObject*> current = Roots(false);
    // Passed to BuildScene to run at the switch. The list of roots was taken before building, so
    // the new objects are not in it, and persistent roots are left out. Systems are told once
    // while the old objects still exist and once after they are gone.
    auto replaceCurrent = [&] {
        for (auto& sys : systems_) sys->BeforeSceneUnload();
        DestroyNow(current);
        CompactHookLists();
        for (auto& s : systems_) s->OnSceneUnload();
        scenes_.SetActive(index);
        scenes_.CountLoad();
    };
    if (!SceneBuilder(*this).BuildScene(*doc, assets_->ScenePath(index), replaceCurrent)) {
        log_.Error("scene " + std::to_string(index) + " not loaded; the current scene stays");
        return false;
    }
    log_.Info("scene " + std::to_string(index) + " loaded");
    return true;
}

GameObject* Engine::Find(const std::string& nameOrPath) const {
    // A plain name matches an object at any depth. In "Car/Wheel" the part before the first slash
    // must name a root and the rest is looked up below it; if that fails, later roots with the
    // same name are tried.
    auto slash = nameOrPath.find('/');
    std::string head = nameOrPath.substr(0, slash);
    for (auto& go : objects_) {
        if (go->IsDestroying() || !go->activeInHierarchy()) continue;
        if (slash == std::string::npos) {
            if (go->name == nameOrPath) return go.get();
            continue;
        }
        if (go->transform().parent() || go->name != head) continue;
        Transform* t = go->transform().Find(nameOrPath.substr(slash + 1));
        if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
    return nullptr;
}

GameObject* Engine::FindWithTag(const std::string& tag) const {
    // Objects are kept in creation order, so the earliest created match wins.
    for (auto& go : objects_)
        if (!go->IsDestroying() && go->activeInHierarchy() && go->tag == tag) return go.get();
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& go : objects_)
        if (!go->IsDestroying() && go->activeInHierarchy() && go->tag == tag)
            out.push_back(go.get());
    return out;
}

}  // namespace rh
