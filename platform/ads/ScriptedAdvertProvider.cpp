/*
 * Plays back answers a test prepared and records the requests it receives. Each request is logged
 * before its outcome is chosen, so failed ones are counted too. A held show stops after
 * ShowStarted, and its stored reply lets FinishShow or ClickShow continue it later.
 */
#include "platform/ads/ScriptedAdvertProvider.h"

#include <stdexcept>

namespace rh {

void ScriptedAdvertProvider::Initialise(const std::string& gameId, bool testMode,
                                        AdvertReply reply) {
    ++initialiseCount_;
    gameId_ = gameId;
    testMode_ = testMode;
    if (initFailure_)
        reply.Send(AdvertResult::InitialisationFailed(initFailure_->error, initFailure_->message));
    else
        reply.Send(AdvertResult::InitialisationComplete());
}

void ScriptedAdvertProvider::Load(const std::string& unitId, AdvertReply reply) {
    loads_.push_back(unitId);
    if (auto it = loadFailures_.find(unitId); it != loadFailures_.end())
        reply.Send(AdvertResult::LoadFailed(unitId, it->second.error, it->second.message));
    else
        reply.Send(AdvertResult::Loaded(unitId));
}

void ScriptedAdvertProvider::Show(const std::string& unitId, AdvertReply reply) {
    // The position in this list is the index FinishShow and ClickShow take. Failed shows use one
    // up: after one failure, the next show is index 1.
    shows_.push_back({unitId, reply});
    if (auto it = showFailures_.find(unitId); it != showFailures_.end()) {
        reply.Send(AdvertResult::ShowFailed(unitId, it->second.error, it->second.message));
        return;
    }
    reply.Send(AdvertResult::ShowStarted(unitId));
    if (holdShows_) return;
    // A unit with no entry from EndShowsWith ends as Completed.
    auto c = completions_.find(unitId);
    reply.Send(AdvertResult::ShowCompleted(
        unitId, c == completions_.end() ? AdvertCompletion::Completed : c->second));
}

void ScriptedAdvertProvider::FinishShow(size_t index, AdvertCompletion completion) {
    if (index >= shows_.size()) throw std::out_of_range("no such advert show");
    shows_[index].reply.Send(AdvertResult::ShowCompleted(shows_[index].unitId, completion));
}

void ScriptedAdvertProvider::ClickShow(size_t index) {
    if (index >= shows_.size()) throw std::out_of_range("no such advert show");
    shows_[index].reply.Send(AdvertResult::ShowClicked(shows_[index].unitId));
}

}  // namespace rh
