/*
 * Answers advert requests without a network, using settings to choose the duration and to force
 * failures. Load records a unit, Show requires that record and opens an overlay, and both sides
 * then share one AdvertShowSession. Step notices that the session has finished, or that the
 * overlay has gone, and frees the slot for the next show.
 */
#include "platform/ads/LocalAdvertProvider.h"

#include "platform/ads/AdvertOverlay.h"
#include "platform/ads/AdvertShowSession.h"
#include "platform/core/Engine.h"

namespace rh {

void LocalAdvertProvider::Attach(Engine& engine) {
    AdvertProvider::Attach(engine);
    Settings& s = engine.settings();
    if (s.Has("ads-duration")) {
        float seconds = s.GetFloat("ads-duration", -1.0f);
        // The fallback of -1 lies outside the range, so it is rejected like any other bad value:
        // 600 is accepted, 601 is warned about. A rejected value leaves seconds_ as it was.
        if (seconds >= 0.0f && seconds <= 600.0f)
            seconds_ = seconds;
        else
            engine.log().Warning("ads-duration: expected seconds from 0 to 600, got \"" +
                                 s.Get("ads-duration") + "\"; using 5");
    }
    ReadFailing();  // reports a bad value once, at start
}

LocalAdvertProvider::Failing LocalAdvertProvider::ReadFailing() const {
    // Read at every request, so a test can change it while the game runs.
    const std::string v = engine()->settings().Get("ads-fail", "");
    if (v.empty()) return Failing::None;
    if (v == "load") return Failing::Load;
    if (v == "show") return Failing::Show;
    // One warning per provider, even if the setting later changes to a different bad value;
    // otherwise every load and show would log again.
    if (!warnedFailSetting_) {
        warnedFailSetting_ = true;
        engine()->log().Warning("ads-fail: expected \"load\" or \"show\", got \"" + v +
                                "\"; adverts will not fail");
    }
    return Failing::None;
}

void LocalAdvertProvider::Initialise(const std::string& gameId, bool testMode, AdvertReply reply) {
    if (gameId.empty()) {
        reply.Send(AdvertResult::InitialisationFailed(AdvertError::InvalidArgument,
                                                      "the game identifier is empty"));
        return;
    }
    gameId_ = gameId;
    testMode_ = testMode;
    engine()->log().Info("Local adverts for game " + gameId + (testMode ? " (test mode)" : ""));
    reply.Send(AdvertResult::InitialisationComplete());
}

void LocalAdvertProvider::Load(const std::string& unitId, AdvertReply reply) {
    if (unitId.empty()) {
        reply.Send(AdvertResult::LoadFailed(unitId, AdvertError::InvalidArgument,
                                            "the advert unit identifier is empty"));
        return;
    }
    if (ReadFailing() == Failing::Load) {
        reply.Send(AdvertResult::LoadFailed(unitId, AdvertError::NoFill,
                                            "the local provider is set to fail loading"));
        return;
    }
    loaded_.insert(unitId);
    reply.Send(AdvertResult::Loaded(unitId));
}

// The order of the checks picks the error. An unloaded unit asked for while another advert is on
// screen gets NotReady, not AlreadyShowing.
void LocalAdvertProvider::Show(const std::string& unitId, AdvertReply reply) {
    if (ReadFailing() == Failing::Show) {
        reply.Send(AdvertResult::ShowFailed(unitId, AdvertError::InternalError,
                                            "the local provider is set to fail showing"));
        return;
    }
    if (!loaded_.count(unitId)) {
        reply.Send(AdvertResult::ShowFailed(unitId, AdvertError::NotReady,
                                            "the advert unit is not loaded"));
        return;
    }
    if (active_) {
        reply.Send(AdvertResult::ShowFailed(unitId, AdvertError::AlreadyShowing,
                                            "another advert is on screen"));
        return;
    }
    active_ = std::make_shared<AdvertShowSession>();
    active_->unitId = unitId;
    active_->reply = reply;
    // Sent before the overlay opens, so the start is reported ahead of any click or finish that
    // comes through the session.
    reply.Send(AdvertResult::ShowStarted(unitId));
    AdvertOverlay::Look look{unitId, gameId_, testMode_, seconds_};
    overlay_ = AdvertOverlay::Open(*engine(), active_, look);
}

void LocalAdvertProvider::Step() {
    if (!active_) return;
    // If the overlay finished the session before it went, this Finish does nothing and the earlier
    // completion stands.
    if (!overlay_) {
        // Removed without its close control (the game cleared it): nobody saw the end.
        active_->Finish(AdvertCompletion::Unknown);
    }
    // This is the only place that clears active_. Between the session's finish and the next Step,
    // Show still answers AlreadyShowing.
    if (active_->finished) {
        active_.reset();
        overlay_.Reset();
    }
}

}  // namespace rh
