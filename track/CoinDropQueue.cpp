/*
 * Spreads coin building over frames while drawing spin speeds in the order sensors became ready.
 * Drop notes a sensor for its draw, then places its coin or queues it; Update works off the queue
 * under the same frame limit. The posted DrawSpeeds gives each speed to the built rotator, or to
 * the sensor still waiting.
 */
#include "track/CoinDropQueue.h"

#include "platform/core/Engine.h"
#include "track/CoinSensor.h"
#include "track/WNDRotator.h"

namespace rh {

CoinDropQueue& CoinDropQueue::Of(Engine& engine) {
    if (auto* q = engine.FindObjectOfType<CoinDropQueue>()) return *q;
    return *engine.CreateGameObject("Coin Drops")->AddComponent<CoinDropQueue>();
}

bool CoinDropQueue::Room() {
    // Drop and Update share this count: of 40 sensors dropped in one frame, 16 are placed at once,
    // then 16, then 8.
    if (frame_ != time().frameCount) {
        frame_ = time().frameCount;
        placed_ = 0;
    }
    return placed_ < kPerFrame;
}

void CoinDropQueue::Drop(CoinSensor& sensor) {
    if (sensor.coin) {
        // Only the first entry posts, so one call draws the whole batch.
        if (undrawn_.empty())
            engine().Post([queue = Ref<CoinDropQueue>(this)] {
                if (queue) queue->DrawSpeeds();
            });
        undrawn_.push_back({&sensor, nullptr});
    }
    if (waiting_.empty() && Room()) {
        Place(sensor);
        return;
    }
    waiting_.emplace_back(&sensor);
}

void CoinDropQueue::Place(CoinSensor& sensor) {
    ++placed_;
    // Read before PlaceCoin, which destroys the sensor's object.
    const bool drawn = sensor.coinSpeedDrawn;
    const float speed = sensor.coinSpeed;
    const CoinSensor* self = &sensor;
    GameObject* coin = sensor.PlaceCoin();
    WNDRotator* spin = coin ? coin->GetComponentInChildren<WNDRotator>(true) : nullptr;
    if (!spin) return;
    if (drawn) {
        spin->PresetSpeed(speed);
        return;
    }
    for (auto it = undrawn_.rbegin(); it != undrawn_.rend(); ++it)
        if (it->sensor == self) it->spin = spin;
}

// In the order the sensors were ready, which is the order their coins are built in.
void CoinDropQueue::DrawSpeeds() {
    for (Undrawn& u : undrawn_) {
        const float speed = WNDRotator::DrawSpeed(engine().random());
        if (u.spin) {
            u.spin->PresetSpeed(speed);
        } else if (u.sensor) {
            u.sensor->coinSpeed = speed;
            u.sensor->coinSpeedDrawn = true;
        }
    }
    undrawn_.clear();
}

void CoinDropQueue::Update() {
    while (!waiting_.empty() && Room()) {
        Ref<CoinSensor> next = waiting_.front();
        waiting_.pop_front();
        // Skipped sensors use up none of the frame's room.
        if (!next || next->IsDestroying()) continue;
        Place(*next);
    }
}

}  // namespace rh
