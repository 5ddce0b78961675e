#pragma once
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/TestEngine.h"

namespace rh::test {

// A headless engine stepping exactly one physics step per frame.
struct PhysicsScene {
    PhysicsScene();
    Engine& engine() { return *engine_; }
    PhysicsWorld& world() { return *engine_->System<PhysicsWorld>(); }
    void Steps(int n);

    // A static box (no body) of full size `size` at `pos`.
    GameObject* StaticBox(const std::string& name, const Vector3& pos, const Vector3& size,
                          int layer = 0);
    // A flat floor, its top face at y = 0.
    GameObject* Floor(float halfWidth = 200.0f, int layer = 0);
    // A dynamic box with a body of `mass`.
    Rigidbody* DynamicBox(const std::string& name, const Vector3& pos, const Vector3& size,
                          float mass, int layer = 0);

    std::unique_ptr<Engine> engine_;
};

}  // namespace rh::test
