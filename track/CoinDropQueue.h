#pragma once
#include <deque>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class CoinSensor;
class WNDRotator;

// Coin sensors whose wait ends together (every far one at five seconds) leave their coins a
// few a frame, in the order they were ready, so no single frame builds hundreds of coins.
// A coin's spin speed is drawn from the game's random numbers when its rotator starts; here
// every ready sensor's is drawn at the start of the next frame, as that coin's Start would
// have drawn it had it been built on time, so the sensors still walking draw the same numbers
// and lay their coins where they always did.
// Final, so every sensor's lookup of it reads one class's list.
class CoinDropQueue final : public Behaviour {
public:
    static constexpr int kPerFrame = 16;

    // The scene's queue, made on first use.
    static CoinDropQueue& Of(Engine& engine);

    // Places the sensor's coin now while this frame has room and nobody waits, else later.
    void Drop(CoinSensor& sensor);
    size_t waiting() const { return waiting_.size(); }

    void Update() override;

private:
    bool Room();
    void Place(CoinSensor& sensor);
    void DrawSpeeds();

    // Ready sensors whose coin's speed is still to be drawn, in the order they were ready;
    // `spin` is the coin's rotator once the coin is built.
    struct Undrawn {
        Ref<CoinSensor> sensor;
        Ref<WNDRotator> spin;
    };
    std::vector<Undrawn> undrawn_;
    std::deque<Ref<CoinSensor>> waiting_;
    int64_t frame_ = -1;
    int placed_ = 0;
};

}  // namespace rh
