#pragma once

#include <cstdint>

#include "platform/core/Behaviour.h"
#include "platform/core/Event.h"
#include "track/IRotatorEvents.h"

namespace rh {

class Transform;

// The match scene's switchboard: one per scene 2. Components find it when they start, keep it
// in `OEM`, and talk through these lists instead of to one another. Nothing raised here leaves
// the device by itself; OnlineGameManager turns some of it into network messages.
class OnlineEventManager : public Behaviour, public IRotatorEvents {
public:
    using GetMapNum = Event<std::int32_t>;
    using SetMapNum = Event<std::int32_t>;
    using StartGame = Event<>;
    using SetPlayer = Event<Transform*>;
    using SetMapLength = Event<std::int32_t>;
    using TimeOver = Event<std::int32_t>;
    using Win = Event<std::int32_t>;
    using FinishGame = Event<std::int32_t>;

    GetMapNum getMapNum;
    SetMapNum setMapNum;
    StartGame startGame;
    SetPlayer setPlayer;
    SetMapLength setMapLength;
    TimeOver timeOver;
    Win win;
    FinishGame finishGame;
    Event<> AddScoreEvent;
    Event<> SendUserDataEvent;
    Event<> FixRotEvent;

    Event<>& RaceStart() override { return startGame; }

    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
