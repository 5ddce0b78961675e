/*
 * Builds the small worlds that the physics tests run in, on an engine the scene owns. Floor and
 * DynamicBox both build on StaticBox, so a dynamic box is a static one that gains a body
 * afterwards.
 */
#include "tests/physics/PhysicsTestKit.h"

namespace rh::test {

PhysicsScene::PhysicsScene() : engine_(MakeEngine()) {}

void PhysicsScene::Steps(int n) {
    RunFrames(*engine_, n, engine_->time().fixedDeltaTime);
}

GameObject* PhysicsScene::StaticBox(const std::string& name, const Vector3& pos,
                                    const Vector3& size, int layer) {
    GameObject* go = engine_->CreateGameObject(name);
    go->SetLayer(layer);
    go->transform().SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

GameObject* PhysicsScene::Floor(float halfWidth, int layer) {
    // The box is 1 high and centred at -0.5, which puts its top at 0. A halfWidth of 200 gives a
    // floor 400 across.
    return StaticBox("Floor", {0, -0.5f, 0}, {2 * halfWidth, 1, 2 * halfWidth}, layer);
}

Rigidbody* PhysicsScene::DynamicBox(const std::string& name, const Vector3& pos,
                                    const Vector3& size, float mass, int layer) {
    GameObject* go = StaticBox(name, pos, size, layer);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    return rb;
}

}  // namespace rh::test
