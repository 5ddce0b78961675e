#pragma once
#include "platform/core/Math.h"

namespace rh {

class Collider;
class GameObject;
class Rigidbody;

// The nearest hit of a ray cast.
struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the collider's object
    Rigidbody* rigidbody = nullptr;    // the body the collider belongs to, if any
    Vector3 point{0.0f};
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
};

}  // namespace rh
