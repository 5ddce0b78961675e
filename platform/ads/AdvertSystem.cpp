/*
 * Carries the game's requests to a provider and brings the answers back to the listeners that
 * asked. A request wraps its listener in a Held, MakeReply turns that into an AdvertReply, and
 * whatever is sent through the reply waits in the Arrived queue until HandOn runs it. Refusals
 * made here take the same route, so a listener is not called from inside its own request. Loads
 * and shows get to the provider only once state_ says that initialisation has succeeded.
 */
#include "platform/ads/AdvertSystem.h"

#include <utility>

#include "platform/ads/IAdvertInitListener.h"
#include "platform/ads/IAdvertLoadListener.h"
#include "platform/ads/IAdvertShowListener.h"
#include "platform/ads/LocalAdvertProvider.h"
#include "platform/core/Engine.h"
#include "platform/core/Object.h"

namespace rh {

AdvertSystem::AdvertSystem(std::unique_ptr<AdvertProvider> provider)
    : provider_(std::move(provider)),
      generation_(std::make_shared<int>(0)),
      arrived_(std::make_shared<Arrived>()) {}

AdvertSystem::~AdvertSystem() = default;

// With "none" the provider is null, so IsSupported is false and Initialise answers NotSupported. A
// name that is neither "none" nor "local" logs a warning and still gets the local provider.
std::unique_ptr<AdvertSystem> AdvertSystem::ForEngine(Engine& engine) {
    const std::string kind = engine.settings().Get("ads-provider", "local");
    if (kind == "none") return std::make_unique<AdvertSystem>(nullptr);
    if (kind != "local")
        engine.log().Warning("ads-provider: unknown provider \"" + kind +
                             "\", using the local one");
    return std::make_unique<AdvertSystem>(std::make_unique<LocalAdvertProvider>());
}

void AdvertSystem::Attach(Engine& engine) {
    EngineSystem::Attach(engine);
    // A provider passed to the constructor gets its engine here; SetProvider attaches its own, so
    // it needs this call to have come first.
    if (provider_) provider_->Attach(engine);
}

void AdvertSystem::SetProvider(std::unique_ptr<AdvertProvider> provider) {
    provider_ = std::move(provider);
    if (provider_) provider_->Attach(engine());
    state_ = State::NotInitialised;
    waitingForInit_.clear();
    pendingLoads_.clear();
    // The old value loses its only strong owner here, so replies made for the previous provider
    // find their weak copy expired and their results are dropped, even those already queued.
    generation_ = std::make_shared<int>(0);
}

bool AdvertSystem::IsSupported() const {
    return provider_ && provider_->IsSupported();
}

template <class L>
L* AdvertSystem::Held<L>::get() const {
    // An owned listener is kept alive by this struct, and an unbound one has no life to check, so
    // both are returned as they are. For a component, an expired record or a null object in it
    // means it is gone.
    if (owned || !bound) return listener;
    auto alive = life.lock();
    return alive && alive->object ? listener : nullptr;
}

template <class L>
AdvertSystem::Held<L> AdvertSystem::Hold(L* listener) {
    Held<L> held;
    // A null listener fails the cast below and stays unbound, so get() returns null and its
    // results are dropped.
    held.listener = listener;
    // Components die with their scene; anything else must outlive its request.
    if (auto* object = dynamic_cast<const Object*>(listener)) {
        held.life = object->Life();
        held.bound = true;
    }
    return held;
}

void AdvertSystem::Arrived::HandOn() {
    std::vector<std::function<void()>> now;
    {
        std::lock_guard lock(mutex);
        // The results run after the lock is released, because a listener may make a new request
        // whose refusal locks this same non-recursive mutex. Anything added meanwhile goes into
        // the emptied vector and waits for its own posted call.
        now.swap(results);
    }
    for (auto& result : now) result();
}

AdvertReply AdvertSystem::MakeReply(std::function<void(const AdvertResult&)> handler) {
    Engine* eng = &engine();
    // Both are weak, so a reply that a provider keeps does not prolong the queue or the
    // generation. Once the system is gone, Send finds no queue and does nothing.
    std::weak_ptr<int> generation = generation_;
    std::weak_ptr<Arrived> arrived = arrived_;
    return AdvertReply([eng, generation, arrived, handler = std::move(handler)](AdvertResult r) {
        auto queue = arrived.lock();
        if (!queue) return;
        {
            std::lock_guard lock(queue->mutex);
            queue->results.push_back([generation, handler, r = std::move(r)] {
                // Tested when the result runs, not when it is sent, so a provider swap in between
                // still cancels it. Handlers that capture this rely on the test.
                if (generation.lock()) handler(r);
            });
        }
        // Handed on at the start of the next frame, or earlier if the scene changes first.
        eng->Post([arrived] {
            if (auto q = arrived.lock()) q->HandOn();
        });
    });
}

void AdvertSystem::BeforeSceneUnload() {
    arrived_->HandOn();
}

void AdvertSystem::Initialise(const std::string& gameId, bool testMode,
                              IAdvertInitListener* listener) {
    Held<IAdvertInitListener> held = Hold(listener);
    if (state_ == State::Initialised) {
        MakeReply([held](const AdvertResult&) {
            if (auto* l = held.get()) l->OnInitialisationComplete();
        }).Send(AdvertResult::InitialisationComplete());
        return;
    }
    if (!IsSupported()) {
        MakeReply([held](const AdvertResult& r) {
            if (auto* l = held.get()) l->OnInitialisationFailed(r.error, r.message);
        })
            .Send(AdvertResult::InitialisationFailed(AdvertError::NotSupported,
                                                     "adverts are not supported on this device"));
        return;
    }
    // Callers that join while initialisation is under way only wait for its result; the gameId and
    // testMode of the first caller are the ones used.
    waitingForInit_.push_back(held);
    if (state_ == State::Initialising) return;  // one initialisation answers everyone waiting
    state_ = State::Initialising;
    provider_->Initialise(gameId, testMode,
                          MakeReply([this](const AdvertResult& r) { FinishInitialisation(r); }));
}

void AdvertSystem::FinishInitialisation(const AdvertResult& result) {
    const bool ok = result.kind == AdvertResult::Kind::InitialisationComplete;
    // Set before any listener is called, so a Load made from OnInitialisationComplete goes
    // straight to the provider. After a failure, a later Initialise starts again.
    state_ = ok ? State::Initialised : State::NotInitialised;
    // Both lists are emptied first, so a listener that calls Initialise again from its callback
    // joins a fresh list, not the one being walked.
    auto waiting = std::move(waitingForInit_);
    waitingForInit_.clear();
    auto loads = std::move(pendingLoads_);
    pendingLoads_.clear();
    for (auto& held : waiting) {
        IAdvertInitListener* l = held.get();
        if (!l) continue;
        if (ok)
            l->OnInitialisationComplete();
        else
            l->OnInitialisationFailed(result.error, result.message);
    }
    for (PendingLoad& load : loads) {
        if (ok)
            provider_->Load(load.unitId, load.reply);
        else
            load.reply.Send(AdvertResult::LoadFailed(load.unitId, AdvertError::NotInitialised,
                                                     "the advert service failed to initialise"));
    }
}

void AdvertSystem::Deliver(const Held<IAdvertLoadListener>& to, const AdvertResult& r) {
    IAdvertLoadListener* l = to.get();
    if (!l) return;
    if (r.kind == AdvertResult::Kind::Loaded)
        l->OnAdvertLoaded(r.unitId);
    else if (r.kind == AdvertResult::Kind::LoadFailed)
        l->OnAdvertLoadFailed(r.unitId, r.error, r.message);
}

void AdvertSystem::Deliver(const Held<IAdvertShowListener>& to, const AdvertResult& r) {
    IAdvertShowListener* l = to.get();
    if (!l) return;
    switch (r.kind) {
        case AdvertResult::Kind::ShowStarted:
            l->OnAdvertShowStarted(r.unitId);
            break;
        case AdvertResult::Kind::ShowClicked:
            l->OnAdvertShowClicked(r.unitId);
            break;
        case AdvertResult::Kind::ShowCompleted:
            l->OnAdvertShowCompleted(r.unitId, r.completion);
            break;
        case AdvertResult::Kind::ShowFailed:
            l->OnAdvertShowFailed(r.unitId, r.error, r.message);
            break;
        default:
            break;
    }
}

void AdvertSystem::Load(const std::string& unitId, IAdvertLoadListener* listener) {
    Held<IAdvertLoadListener> held = Hold(listener);
    AdvertReply reply = MakeReply([held](const AdvertResult& r) { Deliver(held, r); });
    // A load waits for initialisation to end, whereas ShowHeld refuses a show in the same state.
    if (state_ == State::Initialising) {
        pendingLoads_.push_back({unitId, reply});
        return;
    }
    if (!IsInitialised()) {
        reply.Send(AdvertResult::LoadFailed(unitId, AdvertError::NotInitialised,
                                            "the advert service is not initialised"));
        return;
    }
    // provider_ is not null here: Initialised is reached only through a provider, and SetProvider
    // resets the state.
    provider_->Load(unitId, reply);
}

void AdvertSystem::Show(const std::string& unitId, IAdvertShowListener* listener) {
    ShowHeld(unitId, Hold(listener));
}

void AdvertSystem::Show(const std::string& unitId, std::shared_ptr<IAdvertShowListener> listener) {
    Held<IAdvertShowListener> held;
    held.listener = listener.get();
    // The reply's handler keeps a copy of held, so the listener lives as long as the provider or
    // the queue holds that reply. bound stays false, so a component passed this way is not checked
    // for being destroyed.
    held.owned = std::move(listener);
    ShowHeld(unitId, std::move(held));
}

void AdvertSystem::ShowHeld(const std::string& unitId, Held<IAdvertShowListener> held) {
    AdvertReply reply = MakeReply([held](const AdvertResult& r) { Deliver(held, r); });
    if (!IsInitialised()) {
        reply.Send(AdvertResult::ShowFailed(unitId, AdvertError::NotInitialised,
                                            "the advert service is not initialised"));
        return;
    }
    provider_->Show(unitId, reply);
}

void AdvertSystem::EndFrame() {
    if (provider_) provider_->Step();
}

}  // namespace rh
