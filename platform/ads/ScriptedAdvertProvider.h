#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdvertProvider.h"

namespace rh {

// A provider for tests: every request is answered at once (the answer still arrives next
// frame, on the main thread) with what the test set up, and every request is recorded.
// By default initialisation, loads and shows succeed and shows end completed.
class ScriptedAdvertProvider : public AdvertProvider {
public:
    struct Failure {
        AdvertError error = AdvertError::Unknown;
        std::string message;
    };
    struct ShowRequest {
        std::string unitId;
        AdvertReply reply;
    };

    // Set-up.
    void SetSupported(bool supported) { supported_ = supported; }
    void FailInitialisation(Failure failure) { initFailure_ = std::move(failure); }
    void FailLoad(const std::string& unitId, Failure failure) { loadFailures_[unitId] = failure; }
    void FailShow(const std::string& unitId, Failure failure) { showFailures_[unitId] = failure; }
    void EndShowsWith(const std::string& unitId, AdvertCompletion c) { completions_[unitId] = c; }
    // Shows then only start; the test ends them with FinishShow.
    void HoldShows(bool hold) { holdShows_ = hold; }
    void FinishShow(size_t index, AdvertCompletion completion);
    void ClickShow(size_t index);

    // What was asked.
    int initialiseCount() const { return initialiseCount_; }
    const std::string& gameId() const { return gameId_; }
    bool testMode() const { return testMode_; }
    const std::vector<std::string>& loads() const { return loads_; }
    const std::vector<ShowRequest>& shows() const { return shows_; }

    // AdvertProvider
    bool IsSupported() const override { return supported_; }
    void Initialise(const std::string& gameId, bool testMode, AdvertReply reply) override;
    void Load(const std::string& unitId, AdvertReply reply) override;
    void Show(const std::string& unitId, AdvertReply reply) override;

private:
    bool supported_ = true;
    bool holdShows_ = false;
    std::optional<Failure> initFailure_;
    std::map<std::string, Failure> loadFailures_;
    std::map<std::string, Failure> showFailures_;
    std::map<std::string, AdvertCompletion> completions_;

    int initialiseCount_ = 0;
    std::string gameId_;
    bool testMode_ = false;
    std::vector<std::string> loads_;
    std::vector<ShowRequest> shows_;
};

}  // namespace rh
