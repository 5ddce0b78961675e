#pragma once
// Engine-internal: one Bullet collision object and the components it stands for.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Math.h"

class btCollisionObject;
class btCollisionShape;
class btRigidBody;
class btPairCachingGhostObject;

namespace rh {

class Collider;
class GameObject;
class RangeSensor;
class Rigidbody;

struct PhysicsActor {
    enum class Kind {
        Static,   // one solid collider without a body (or a mesh under one)
        Body,     // a Rigidbody and the compound of its convex colliders
        Trigger,  // one trigger collider
        Sensor    // a RangeSensor's sphere
    };

    PhysicsActor();
    ~PhysicsActor();

    uint64_t id = 0;
    size_t slot = 0;      // place in the world's actor list
    size_t bodySlot = 0;  // Body: place in the world's body list
    Kind kind = Kind::Static;
    GameObject* owner = nullptr;    // the object whose transform the actor follows
    Collider* collider = nullptr;   // Static, Trigger
    Rigidbody* body = nullptr;      // Body
    RangeSensor* sensor = nullptr;  // Sensor
    // Static, Trigger: the id of the body actor it moves with, 0 for none (ids are never
    // reused, so a body that goes leaves nothing dangling).
    uint64_t followBody = 0;

    // Body: the colliders of the compound, child index = position here.
    struct Part {
        Collider* collider;
        uint64_t order;
        Vector3 relPosition;
        Quaternion relRotation;
        Vector3 scale;
    };
    std::vector<Part> parts;

    std::unique_ptr<btCollisionObject> object;
    btRigidBody* rigid = nullptr;               // object, when a body
    btPairCachingGhostObject* ghost = nullptr;  // object, when a sensor
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;

    bool dirty = true;  // shape or kind changed: rebuild before the next step or query
    bool inWorld = false;
    uint64_t version = ~uint64_t(0);  // owner transform version last taken in
    Vector3 scale{1.0f};
    int layer = 0;
    Vector3 com{0.0f};            // Body: centre of mass in the body frame
    uint64_t generation = 0;      // bumped on every rebuild (joints re-attach)
    bool kinematicMoved = false;  // Body: a Move* took a kinematic body somewhere this step
    bool pendingListed = false;   // Body: on the world's list of bodies with pending writes

    // Sensor: whether the ghost's pair list matches its pose; cached answer.
    bool pairsValid = false;
    int64_t cacheStep = -1;
    uint64_t cacheVersion = ~uint64_t(0);
    uint64_t cacheRevision = ~uint64_t(0);
    std::vector<std::pair<float, Collider*>> cache;
};

}  // namespace rh
