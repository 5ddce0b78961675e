#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Math.h"

namespace rh {

class Engine;
class GameObject;

// Judges the claims another device makes about the race against what this device sees: the
// cars as their mirrors show them, the match scene's win place, coins and clock. Each check
// answers an empty text when the claim is plausible, else the reason it is not.
//
// The tolerances cover a link of 80 ms +- 20 ms with 2 % loss: a mirror shows its car about
// 0.1 s behind its owner, a reliable message can come a resend later than the motion, and the
// two devices start their race clocks up to a one-way trip apart.
class MatchReferee {
public:
    // How far a car's centre may be from what it touches: half a car and a coin's radius.
    static constexpr float kReach = 8.0f;
    // Seconds a mirror may lag its owner or lead a late message; its speed times this widens
    // the reach.
    static constexpr float kLagSeconds = 0.5f;
    // Faster than any car drives (170 km/h is 47 units a second); fans and slopes push past it.
    static constexpr float kTopSpeed = 60.0f;
    // How far apart two devices' race clocks may be.
    static constexpr double kClockSlack = 2.0;
    // A track length tells the car where the road ends; it may run this far past the win place.
    static constexpr float kTrackEndMargin = 50.0f;
    // The online car is reset this far past the track length.
    static constexpr int kResetPastLength = 1000;

    explicit MatchReferee(Engine& engine) : engine_(engine) {}

    // The claimant's car is at the win place and the race has lasted as long as the road takes.
    std::string CheckWin(std::int32_t claimant, double raceSeconds) const;
    // The match's countdown of `matchSeconds` is about to run out on this device too.
    std::string CheckTimeOver(double raceSeconds, double matchSeconds, double endsBelow) const;
    // The length keeps every car on the road in play and ends not far past the win place.
    std::string CheckTrackLength(std::int32_t length) const;
    // No player can own more coins than the track holds.
    std::string CheckAnnouncedScore(std::int32_t score, int trackCoins) const;
    // The taker's car is at the coin.
    std::string CheckCoinTaken(std::int32_t taker, const Vector3& coin) const;

    // The car that `actor` spawned, as this device shows it; null when there is none.
    GameObject* CarOf(std::int32_t actor) const;

private:
    // Empty when `actor`'s car is within reach of `place`, else how far it is.
    std::string CheckNear(std::int32_t actor, const Vector3& place, const GameObject* box) const;
    float SpeedOf(const GameObject& car) const;
    GameObject* WinPlace() const;
    // The point of the win place's trigger box nearest `p` (its position without a box).
    Vector3 NearestOnWinPlace(const GameObject& win, const Vector3& p) const;

    Engine& engine_;
};

}  // namespace rh
