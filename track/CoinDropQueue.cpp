#include "track/CoinDropQueue.h"

#include "platform/core/Engine.h"
#include "track/CoinSensor.h"

namespace rh {

CoinDropQueue& CoinDropQueue::Of(Engine& engine) {
    if (auto* q = engine.FindObjectOfType<CoinDropQueue>()) return *q;
    return *engine.CreateGameObject("Coin Drops")->AddComponent<CoinDropQueue>();
}

bool CoinDropQueue::Room() {
    if (frame_ != time().frameCount) {
        frame_ = time().frameCount;
        placed_ = 0;
    }
    return placed_ < kPerFrame;
}

void CoinDropQueue::Drop(CoinSensor& sensor) {
    if (waiting_.empty() && Room()) {
        ++placed_;
        sensor.PlaceCoin();
        return;
    }
    waiting_.emplace_back(&sensor);
}

void CoinDropQueue::Update() {
    while (!waiting_.empty() && Room()) {
        Ref<CoinSensor> next = waiting_.front();
        waiting_.pop_front();
        if (!next || next->IsDestroying()) continue;
        ++placed_;
        next->PlaceCoin();
    }
}

}  // namespace rh
