#pragma once
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsFields.h"
#include "platform/physics/WorldMembership.h"

namespace rh {

class Collider;
class GameObject;
class PhysicsWorld;
struct PhysicsActor;

// Detects the colliders that overlap a sphere of `range` around the object (plus `center`),
// of the layers in `layerMask` and, when `tags` is not empty, on objects with one of those tags.
// The sensor's own object and its children are never detected; triggers only when
// `detectTriggers`. Nearest() is the detected collider's object whose surface is closest to the
// centre, or null. It is cheap to ask every frame: the broadphase keeps the candidates, the exact
// test only runs when something is near, and the answer is kept until the sensor or the world
// moves.
class RangeSensor : public Behaviour {
public:
    float range() const { return range_; }
    void SetRange(float r);
    Vector3 center() const { return center_; }
    void SetCenter(const Vector3& c);
    int layerMask() const { return layerMask_; }
    void SetLayerMask(int mask);
    const std::vector<std::string>& tags() const { return tags_; }
    void SetTags(const std::vector<std::string>& tags);
    bool detectTriggers() const { return detectTriggers_; }
    void SetDetectTriggers(bool on);

    GameObject* Nearest();
    Collider* NearestCollider();
    // Every detected collider, nearest first.
    std::vector<Collider*> Detected();

    void OnEnable() override { world_.Join(); }
    void OnDisable() override { world_.Leave(); }
    bool WantsUpdate() const override { return false; }

    static void Fields(FieldBinder<RangeSensor>& f) {
        BindProperty(f, "range", &RangeSensor::range, &RangeSensor::SetRange);
        BindProperty(f, "center", &RangeSensor::center, &RangeSensor::SetCenter);
        BindProperty(f, "layerMask", &RangeSensor::layerMask, &RangeSensor::SetLayerMask);
        BindProperty(f, "tags", &RangeSensor::tags, &RangeSensor::SetTags);
        BindProperty(f, "detectTriggers", &RangeSensor::detectTriggers,
                     &RangeSensor::SetDetectTriggers);
    }

private:
    // The world's own state, kept by the simulation.
    friend class BulletPhysicsWorld;
    PhysicsActor* actor = nullptr;

    void Changed();

    float range_ = 1.0f;
    Vector3 center_{0.0f};
    int layerMask_ = -1;
    std::vector<std::string> tags_;
    bool detectTriggers_ = false;
    WorldMembership<RangeSensor> world_{*this, "RangeSensor"};  // last: it leaves the world first
};

}  // namespace rh
