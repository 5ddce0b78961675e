/*
 * Describes one provider report as a plain value: a kind plus the details that kind needs. The
 * named factories each fix the kind and pass their arguments to Make, which leaves the other
 * fields at neutral defaults, so a reader should look at kind first and then only at the fields
 * that belong to it.
 */
#pragma once
#include <string>
#include <utility>

#include "platform/ads/AdvertTypes.h"

namespace rh {

// One thing a provider reports about a request.
struct AdvertResult {
    enum class Kind {
        InitialisationComplete,
        InitialisationFailed,
        Loaded,
        LoadFailed,
        ShowStarted,
        ShowClicked,
        ShowCompleted,
        ShowFailed,
    };

    // A default-constructed result already reads as a successful initialisation, so build results
    // through the factories.
    Kind kind = Kind::InitialisationComplete;
    std::string unitId;
    // Meaningful only for the three failure kinds; the other factories leave it Unknown and the
    // message empty.
    AdvertError error = AdvertError::Unknown;
    std::string message;
    AdvertCompletion completion = AdvertCompletion::Unknown;

    // The strings are taken by value and moved into the result, so callers can hand over
    // temporaries without another copy.
    static AdvertResult Make(Kind kind, std::string unit = "",
                             AdvertError error = AdvertError::Unknown, std::string message = "",
                             AdvertCompletion completion = AdvertCompletion::Unknown) {
        AdvertResult r;
        r.kind = kind;
        r.unitId = std::move(unit);
        r.error = error;
        r.message = std::move(message);
        r.completion = completion;
        return r;
    }
    static AdvertResult InitialisationComplete() { return Make(Kind::InitialisationComplete); }
    static AdvertResult InitialisationFailed(AdvertError e, std::string msg) {
        return Make(Kind::InitialisationFailed, "", e, std::move(msg));
    }
    static AdvertResult Loaded(std::string unit) { return Make(Kind::Loaded, std::move(unit)); }
    static AdvertResult LoadFailed(std::string unit, AdvertError e, std::string msg) {
        return Make(Kind::LoadFailed, std::move(unit), e, std::move(msg));
    }
    static AdvertResult ShowStarted(std::string unit) {
        return Make(Kind::ShowStarted, std::move(unit));
    }
    static AdvertResult ShowClicked(std::string unit) {
        return Make(Kind::ShowClicked, std::move(unit));
    }
    // Covers an advert closed early as well: the kind says the show ended, and completion tells
    // Completed from Skipped.
    static AdvertResult ShowCompleted(std::string unit, AdvertCompletion c) {
        return Make(Kind::ShowCompleted, std::move(unit), AdvertError::Unknown, "", c);
    }
    static AdvertResult ShowFailed(std::string unit, AdvertError e, std::string msg) {
        return Make(Kind::ShowFailed, std::move(unit), e, std::move(msg));
    }
};

}  // namespace rh
