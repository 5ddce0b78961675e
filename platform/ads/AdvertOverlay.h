#pragma once
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class Engine;
class GameObject;
class Text;
struct AdvertShowSession;

// The built-in advert on screen: a full-screen panel over everything with a countdown and a
// close control. Closing before the countdown ends skips the advert; closing after it
// completes it. A click on the advert itself counts as a click. Runs on real time, so a
// paused game does not stop it, and survives scene loads like a system window would.
class AdvertOverlay : public Behaviour {
public:
    struct Look {
        std::string unitId;
        std::string gameId;
        bool testMode = true;
        float seconds = 5.0f;
    };

    // Builds the overlay as a new object tree and returns its root.
    static GameObject* Open(Engine& engine, std::shared_ptr<AdvertShowSession> session,
                            const Look& look);

    // While it shows, no game input reaches the scene under it.
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // The close control and the advert's body.
    void Close();
    void ClickAdvert();

    float remaining() const { return remaining_; }
    bool watched() const { return remaining_ <= 0.0f; }

    // Object names, for scripts and tests.
    static constexpr const char* kRootName = "Advert Overlay";
    static constexpr const char* kCloseName = "Advert Close";
    static constexpr const char* kBodyName = "Advert Card";

private:
    void ShowCountdown();

    std::shared_ptr<AdvertShowSession> session_;
    Ref<Text> countdown_;
    float remaining_ = 0.0f;
    int shownSeconds_ = -1;
    bool holdingInput_ = false;
};

}  // namespace rh
