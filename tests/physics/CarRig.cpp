/*
 * Builds a car for physics tests from one rigid body with a box collider and four wheel colliders
 * on child objects. The constructor sets up and tunes all parts and keeps pointers to the body and
 * wheels; the other methods pass values to those wheels or read the body's motion.
 */
#include "tests/physics/CarRig.h"

namespace rh::test {

CarRig::CarRig(PhysicsScene& scene, const Vector3& position) {
    Engine& e = scene.engine();
    GameObject* car = e.CreateGameObject("Car");
    car->SetLayer(8);
    car->transform().SetPosition(position);
    car->AddComponent<BoxCollider>()->SetSize({1.8f, 0.6f, 4.0f});
    body = car->AddComponent<Rigidbody>();
    body->SetMass(1200.0f);
    body->SetCenterOfMass({0, -0.2f, 0});
    // The order matters: Steer turns wheels 0 and 1, so the two mounts with positive z, the front,
    // must come first and match the names below.
    const Vector3 mounts[4] = {
        {-0.8f, -0.2f, 1.3f}, {0.8f, -0.2f, 1.3f}, {-0.8f, -0.2f, -1.3f}, {0.8f, -0.2f, -1.3f}};
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        GameObject* w = e.CreateGameObject(names[i], car);
        w->SetLayer(8);
        w->transform().SetLocalPosition(mounts[i]);
        wheels[i] = w->AddComponent<WheelCollider>();
        wheels[i]->SetRadius(0.4f);
        wheels[i]->SetSuspensionDistance(0.3f);
        wheels[i]->SetSuspensionSpring({35000.0f, 4500.0f, 0.5f});
        // Arcade tuning: more sideways grip, tyre forces a little above the road so the body
        // leans less.
        WheelFrictionCurve side = wheels[i]->sidewaysFriction();
        side.stiffness = 1.5f;
        wheels[i]->SetSidewaysFriction(side);
        wheels[i]->SetForceAppPointDistance(0.25f);
    }
}

void CarRig::Motor(float torque) {
    for (auto* w : wheels) w->SetMotorTorque(torque);
}

void CarRig::Brake(float torque) {
    for (auto* w : wheels) w->SetBrakeTorque(torque);
}

void CarRig::Steer(float degrees) {
    wheels[0]->SetSteerAngle(degrees);
    wheels[1]->SetSteerAngle(degrees);
}

// Scales the current value, so calls add up: a factor of 2 applied twice gives 4 times the slip.
void CarRig::ScaleSidewaysExtremum(float factor) {
    for (auto* w : wheels) {
        WheelFrictionCurve c = w->sidewaysFriction();
        c.extremumSlip *= factor;
        w->SetSidewaysFriction(c);
    }
}

Vector3 CarRig::LocalVelocity() const {
    return body->transform().InverseTransformDirection(body->velocity());
}

}  // namespace rh::test
