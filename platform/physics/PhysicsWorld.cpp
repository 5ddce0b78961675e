/*
 * Keeps the rules that the simulations share: gravity, the fixed step and a layer matrix held as
 * one 32-bit mask per layer. Setters store the new value first and then call a hook, so a
 * simulation that overrides it already sees the new rule.
 */
#include "platform/physics/PhysicsWorld.h"

#include <string>

#include "platform/core/Engine.h"

namespace rh {

PhysicsWorld::PhysicsWorld() {
    collideMask_.fill(0xFFFFFFFFu);
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Attach(Engine& e) {
    EngineSystem::Attach(e);
    attached_ = true;
    // Copied once; a later change to the engine's value does not reach the world through this
    // line.
    fixedStep_ = e.time().fixedDeltaTime;
}

Engine* PhysicsWorld::engineOrNull() const {
    return attached_ ? &engine() : nullptr;
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    gravity_ = g;
    GravityChanged();
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        if (auto* e = engineOrNull())
            e->log().Error("IgnoreLayerCollision: layers must be 0 to 31, got " +
                           std::to_string(a) + " and " + std::to_string(b));
        return;
    }
    // Both directions are written to keep the matrix symmetric: ignoring layers 3 and 8 clears bit
    // 8 of mask 3 and bit 3 of mask 8.
    auto set = [&](int x, int y) {
        if (ignore)
            collideMask_[x] &= ~(1u << y);
        else
            collideMask_[x] |= (1u << y);
    };
    set(a, b);
    set(b, a);
    LayerRulesChanged();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !LayersCollide(a, b);
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    if (layer < 0 || layer > 31) return 0;
    return collideMask_[layer];
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                           int layerMask) {
    RaycastHit hit;
    return CastRay(origin, direction, maxDistance, layerMask, hit, false, nullptr);
}

}  // namespace rh
