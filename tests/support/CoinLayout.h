#pragma once
#include <cstdint>
#include <cstring>

#include "platform/core/Engine.h"

namespace rh::test {

// A fingerprint of where the level's coins lie: each coin's exact world position and the name
// and position of the object it is parented to, in creation order. Equal layouts give equal
// values; one coin moved by a bit or hung on another piece changes it.
inline uint32_t CoinLayoutChecksum(const Engine& engine) {
    uint32_t h = 2166136261u;  // FNV-1a
    auto mix = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
    };
    auto mixVector = [&mix](const Vector3& v) {
        const float xyz[3] = {v.x, v.y, v.z};
        mix(xyz, sizeof xyz);
    };
    for (const auto& go : engine.objects()) {
        if (go->IsDestroying() || go->tag != "Coin") continue;
        mixVector(go->transform().position());
        if (const Transform* parent = go->transform().parent()) {
            mix(parent->gameObject().name.data(), parent->gameObject().name.size());
            mixVector(parent->position());
        }
    }
    return h;
}

}  // namespace rh::test
