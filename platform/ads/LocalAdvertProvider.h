#pragma once
#include <memory>
#include <set>
#include <string>

#include "platform/ads/AdvertProvider.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;
struct AdvertShowSession;

// The built-in provider: house adverts drawn by the game itself as a full-screen overlay
// (AdvertOverlay). Needs no network, so it is always supported. A loaded unit stays loaded:
// its advert is part of the game, so one load serves every later show.
//
// Settings: "ads-duration" (seconds an advert runs before it counts as watched, default 5),
// "ads-fail" ("load" or "show": every load or every show fails, to try the game's handling).
class LocalAdvertProvider : public AdvertProvider {
public:
    static constexpr float kDefaultSeconds = 5.0f;

    void Attach(Engine& engine) override;
    bool IsSupported() const override { return true; }
    void Initialise(const std::string& gameId, bool testMode, AdvertReply reply) override;
    void Load(const std::string& unitId, AdvertReply reply) override;
    void Show(const std::string& unitId, AdvertReply reply) override;
    void Step() override;

    bool showing() const { return static_cast<bool>(active_); }
    GameObject* overlay() const { return overlay_.get(); }

private:
    enum class Failing { None, Load, Show };
    Failing ReadFailing() const;

    std::string gameId_;
    bool testMode_ = true;
    float seconds_ = kDefaultSeconds;
    std::set<std::string> loaded_;
    std::shared_ptr<AdvertShowSession> active_;
    Ref<GameObject> overlay_;
    mutable bool warnedFailSetting_ = false;
};

}  // namespace rh
