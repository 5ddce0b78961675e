#pragma once
#include <deque>

#include "platform/core/Behaviour.h"
#include "platform/core/Ref.h"

namespace rh {

class CoinSensor;

// Coin sensors whose wait ends together (every far one at five seconds) leave their coins a
// few a frame, in the order they were ready, so no single frame builds hundreds of coins.
class CoinDropQueue : public Behaviour {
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

    std::deque<Ref<CoinSensor>> waiting_;
    int64_t frame_ = -1;
    int placed_ = 0;
};

}  // namespace rh
