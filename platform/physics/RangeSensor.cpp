/*
 * Stores the sensor's filter settings and passes its queries to the physics world. Each setter
 * writes its field and then notifies the world through Changed(), which does nothing when there is
 * no world. Queries need both a world and an actor; without either they give an empty result
 * rather than an error.
 */
#include "platform/physics/RangeSensor.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace rh {

void RangeSensor::Changed() {
    if (world_) world_->Changed(*this);
}

void RangeSensor::SetRange(float r) {
    range_ = std::max(r, 0.0f);
    Changed();
}

void RangeSensor::SetCenter(const Vector3& c) {
    center_ = c;
    Changed();
}

void RangeSensor::SetLayerMask(int mask) {
    layerMask_ = mask;
    Changed();
}

void RangeSensor::SetTags(const std::vector<std::string>& tags) {
    tags_ = tags;
    Changed();
}

void RangeSensor::SetDetectTriggers(bool on) {
    detectTriggers_ = on;
    Changed();
}

std::vector<Collider*> RangeSensor::Detected() {
    std::vector<Collider*> out;
    if (!world_ || !actor) return out;
    std::vector<std::pair<float, Collider*>> found;
    world_->QuerySensor(*this, found);
    for (auto& f : found) out.push_back(f.second);
    return out;
}

Collider* RangeSensor::NearestCollider() {
    if (!world_ || !actor) return nullptr;
    std::vector<std::pair<float, Collider*>> found;
    world_->QuerySensor(*this, found);
    // Taking the front as the nearest relies on QuerySensor filling the list in order of distance;
    // nothing is sorted here.
    return found.empty() ? nullptr : found.front().second;
}

GameObject* RangeSensor::Nearest() {
    Collider* c = NearestCollider();
    return c ? &c->gameObject() : nullptr;
}

}  // namespace rh
