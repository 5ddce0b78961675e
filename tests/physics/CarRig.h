#pragma once
#include <array>

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh::test {

// A 1,200 kg box on four wheels (front-left, front-right, rear-left, rear-right), tuned like an
// arcade car: radius 0.4, suspension 0.3, spring 35,000, damper 4,500, the default curves with
// sideways stiffness 1.5, tyre forces applied 0.25 above the road.
struct CarRig {
    CarRig(PhysicsScene& scene, const Vector3& position);

    void Motor(float torque);
    void Brake(float torque);
    void Steer(float degrees);  // front wheels
    void ScaleSidewaysExtremum(float factor);
    // Velocity in the car's own frame (x sideways, z forward).
    Vector3 LocalVelocity() const;
    float Speed() const { return glm::length(body->velocity()); }

    Rigidbody* body = nullptr;
    std::array<WheelCollider*, 4> wheels{};
};

}  // namespace rh::test
