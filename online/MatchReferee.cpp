/*
 * Judges what players claim in an online match against what this device sees itself: a win, a
 * run-out clock, a track length, a score or a taken coin. Each check returns an empty string when
 * the claim holds and otherwise the reason for refusing it. Claims about a place go through
 * CheckNear, which finds the player's car and allows a distance that grows with its speed. The
 * checks change no state here, so the caller has to act on the answer.
 */
#include "online/MatchReferee.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace rh {
namespace {

std::string Metres(float d) {
    return std::to_string(static_cast<long long>(std::lround(d)));
}

// Rounds to tenths first and then splits: 12.34 becomes 123 tenths and prints "12.3 s". The
// absolute value keeps a second minus sign out of the decimals.
std::string Seconds(double s) {
    const long long tenths = std::llround(s * 10.0);
    return std::to_string(tenths / 10) + "." + std::to_string(std::llabs(tenths % 10)) + " s";
}

}  // namespace

GameObject* MatchReferee::CarOf(std::int32_t actor) const {
    for (GameObject* car : engine_.FindGameObjectsWithTag("Player")) {
        // Objects tagged "Player" without a network view, or with one that belongs to the scene,
        // are passed over. The result is null when the actor has no car here.
        const NetworkView* view = car->GetComponent<NetworkView>();
        if (view && !view->IsSceneView() && view->OwnerActor() == actor) return car;
    }
    return nullptr;
}

// The speed comes from the owner's own motion samples, so it is capped: a jump of the car or a
// forged sample must not stretch the reach over the whole track.
float MatchReferee::SpeedOf(const GameObject& car) const {
    float speed = 0.0f;
    const NetworkView* view = car.GetComponent<NetworkView>();
    const Rigidbody* body = car.GetComponent<Rigidbody>();
    // A remote car takes its speed from the last state received, the local one from its rigid
    // body. With neither, the speed stays 0 and adds nothing to the reach.
    if (view && !view->IsMine())
        speed = glm::length(view->lastState().velocity);
    else if (body)
        speed = glm::length(body->velocity());
    // A NaN would pass through min and make the reach NaN, which no distance can satisfy, so a
    // speed that is not finite counts as kTopSpeed.
    return std::isfinite(speed) ? std::min(speed, kTopSpeed) : kTopSpeed;
}

GameObject* MatchReferee::WinPlace() const {
    return engine_.FindWithTag("Win");
}

Vector3 MatchReferee::NearestOnWinPlace(const GameObject& win, const Vector3& p) const {
    const BoxCollider* box = win.GetComponent<BoxCollider>();
    if (!box) return win.transform().position();
    // Clamping in the object's own space respects its rotation and scale. With a half width of 5,
    // a local x of 8 becomes 5, while a point inside the box comes back unchanged and so has
    // distance 0.
    const Vector3 local = win.transform().InverseTransformPoint(p) - box->center();
    const Vector3 half = box->size() * 0.5f;
    const Vector3 inside = glm::clamp(local, -half, half);
    return win.transform().TransformPoint(inside + box->center());
}

std::string MatchReferee::CheckNear(std::int32_t actor, const Vector3& place,
                                    const GameObject* box) const {
    const GameObject* car = CarOf(actor);
    if (!car) return "player " + std::to_string(actor) + " has no car here";
    const Vector3 at = car->transform().position();
    // With a box, place is ignored and the distance runs to the box's nearest point, so a wide win
    // place can be reached anywhere along it.
    const Vector3 target = box ? NearestOnWinPlace(*box, at) : place;
    const float distance = glm::length(at - target);
    // Covers the way the car may have moved while the claim travelled; a standing car gets just
    // kReach.
    const float reach = kReach + SpeedOf(*car) * kLagSeconds;
    engine_.log().Debug("player " + std::to_string(actor) + "'s car is " + Metres(distance) +
                        " m from the place it claims (reach " + Metres(reach) + " m)");
    // A NaN distance fails this comparison and is refused.
    if (distance <= reach) return {};
    return "its car is " + Metres(distance) + " m away (reach " + Metres(reach) + " m)";
}

std::string MatchReferee::CheckWin(std::int32_t claimant, double raceSeconds) const {
    const GameObject* win = WinPlace();
    if (!win) return "this track has no win place";
    const Vector3 start(0.0f);
    // The straight line from the origin, where the race is taken to start, is the shortest
    // possible road. Taking off kReach matches the distance CheckNear allows, and max stops a near
    // win place from giving a negative road.
    const float road = std::max(0.0f, glm::length(NearestOnWinPlace(*win, start) - start) - kReach);
    // At a top speed of 50 m/s, for example, a road of 1000 m would need 20 s, less kClockSlack
    // for clocks that differ. On a very short road this can fall below zero, and then only the
    // position decides.
    const double fastest = road / kTopSpeed - kClockSlack;
    engine_.log().Debug("win claimed by player " + std::to_string(claimant) + " after " +
                        Seconds(raceSeconds) + " (the road takes at least " + Seconds(fastest) +
                        ")");
    if (raceSeconds < fastest)
        return "the race has run " + Seconds(raceSeconds) + ", the road takes at least " +
               Seconds(fastest);
    std::string far = CheckNear(claimant, {}, win);
    return far.empty() ? far : "win place not reached: " + far;
}

std::string MatchReferee::CheckTimeOver(double raceSeconds, double matchSeconds,
                                        double endsBelow) const {
    // With a match of 180 s and 178 s run, 2 s are left; the claim holds if that is below
    // endsBelow plus the clock slack.
    const double left = matchSeconds - raceSeconds;
    engine_.log().Debug("time over with " + Seconds(left) + " left here");
    if (left < endsBelow + kClockSlack) return {};
    return "the countdown still has " + Seconds(left) + " here";
}

std::string MatchReferee::CheckTrackLength(std::int32_t length) const {
    const GameObject* win = WinPlace();
    if (!win) return "this track has no win place to measure it by";
    // A point far along z, so the nearest point on the win place lies on its far side, where the
    // track is taken to end.
    const Vector3 far(0.0f, 0.0f, 1.0e6f);
    const float end = NearestOnWinPlace(*win, far).z + kTrackEndMargin;
    // Compared in floats so that no length can overflow the sum the car's track test makes.
    const auto l = static_cast<float>(length);
    // The length may fall short of end by at most kResetPastLength and may not exceed it. With an
    // end of 1000 and a kResetPastLength of 100, lengths from 900 to 1000 would pass.
    if (l >= 0.0f && l <= end && l + static_cast<float>(kResetPastLength) >= end) return {};
    return "a track length of " + std::to_string(length) + " does not fit this track (0 to " +
           Metres(end) + ")";
}

std::string MatchReferee::CheckAnnouncedScore(std::int32_t score, int trackCoins) const {
    // Both ends count: with 40 coins on the track, 0 and 40 pass, while -1 and 41 are refused.
    if (score >= 0 && score <= trackCoins) return {};
    return "a score of " + std::to_string(score) + " with " + std::to_string(trackCoins) +
           " coins on the track";
}

std::string MatchReferee::CheckCoinTaken(std::int32_t taker, const Vector3& coin) const {
    // The null box makes CheckNear measure to the coin's own position.
    return CheckNear(taker, coin, nullptr);
}

}  // namespace rh
