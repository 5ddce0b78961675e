#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads/AdvertProvider.h"
#include "platform/ads/AdvertService.h"
#include "platform/core/EngineSystem.h"

namespace rh {

class Engine;
struct Liveness;

// The advert service as an engine facility: `engine.System<AdvertSystem>()`. It keeps the
// service's state (initialised once per run), holds loads asked for while initialisation is
// under way until it ends, refuses loads and shows when nobody has started it, and hands every
// provider result to its listener on the main thread, skipping listeners that are components
// already destroyed. Results that have arrived when the scene is about to change reach it
// before it goes, so a result is never lost to a scene change in the same frame.
//
// Settings: "ads-provider" ("local", the default, or "none" for a device without adverts).
// The local provider reads its own (see LocalAdvertProvider).
class AdvertSystem : public EngineSystem, public AdvertService {
public:
    explicit AdvertSystem(std::unique_ptr<AdvertProvider> provider);
    ~AdvertSystem() override;
    // The service of a run, with the provider the settings name.
    static std::unique_ptr<AdvertSystem> ForEngine(Engine& engine);

    // Replaces the provider (tests put a scripted one in); the service is not initialised
    // afterwards. Null means adverts are not supported.
    void SetProvider(std::unique_ptr<AdvertProvider> provider);
    AdvertProvider* provider() const { return provider_.get(); }

    // AdvertService
    bool IsInitialised() const override { return state_ == State::Initialised; }
    bool IsSupported() const override;
    void Initialise(const std::string& gameId, bool testMode,
                    IAdvertInitListener* listener) override;
    void Load(const std::string& unitId, IAdvertLoadListener* listener) override;
    void Show(const std::string& unitId, IAdvertShowListener* listener) override;
    void Show(const std::string& unitId, std::shared_ptr<IAdvertShowListener> listener) override;

    // EngineSystem
    void Attach(Engine& engine) override;
    void EndFrame() override;
    void BeforeSceneUnload() override;

private:
    enum class State { NotInitialised, Initialising, Initialised };

    // A listener held until its result arrives; reads null once its component is gone.
    template <class L>
    struct Held {
        L* listener = nullptr;
        std::weak_ptr<Liveness> life;
        std::shared_ptr<L> owned;
        bool bound = false;
        L* get() const;
    };
    template <class L>
    static Held<L> Hold(L* listener);

    // Results that have arrived and not yet been handed on; replies may fill it from any
    // thread.
    struct Arrived {
        std::mutex mutex;
        std::vector<std::function<void()>> results;
        void HandOn();
    };

    AdvertReply MakeReply(std::function<void(const AdvertResult&)> handler);
    void ShowHeld(const std::string& unitId, Held<IAdvertShowListener> held);
    void FinishInitialisation(const AdvertResult& result);
    static void Deliver(const Held<IAdvertLoadListener>& to, const AdvertResult& r);
    static void Deliver(const Held<IAdvertShowListener>& to, const AdvertResult& r);

    std::unique_ptr<AdvertProvider> provider_;
    State state_ = State::NotInitialised;
    std::vector<Held<IAdvertInitListener>> waitingForInit_;
    struct PendingLoad {
        std::string unitId;
        AdvertReply reply;
    };
    std::vector<PendingLoad> pendingLoads_;
    // Replies made before a provider swap must not touch the new state.
    std::shared_ptr<int> generation_;
    std::shared_ptr<Arrived> arrived_;
};

}  // namespace rh
