#pragma once
#include "platform/core/Math.h"

namespace rh {

// What a networked view asks of a simulated body on its object: the velocities its owner
// sends, and on a mirror, to be kinematic and moved by the physics step to the states that
// arrive. The physics body implements it; the network knows nothing else of the simulation.
class INetBody {
public:
    virtual ~INetBody() = default;
    virtual Vector3 velocity() const = 0;
    virtual Vector3 angularVelocity() const = 0;
    virtual bool isKinematic() const = 0;
    virtual void SetKinematic(bool kinematic) = 0;
    virtual void MovePosition(const Vector3& p) = 0;
    virtual void MoveRotation(const Quaternion& q) = 0;
};

}  // namespace rh
