#include "track/WNDRotator.h"

#include "platform/core/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "track/IRotatorEvents.h"

namespace rh {

void WNDRotator::Start() {
    if (engine().scenes().ActiveSceneIndex() == kOnlineScene) {
        // Online, the scenery waits for the race start.
        OEM = engine().FindObjectOfType<IRotatorEvents>();
        if (OEM)
            OEM->RaceStart().AddListener(this, &WNDRotator::StartRotating);
        else
            log().Error("WNDRotator on " + gameObject().name + ": no OnlineEventManager");
        isRotate = false;
    } else {
        isRotate = true;
    }

    if (auto* rb = gameObject().GetComponent<Rigidbody>(); rb && rb->isKinematic()) body_ = rb;
    speed = engine().random().Range(1.8f, 2.3f);
    if (rotationSpeed.y > 0.0f) rotationSpeed.y = speed;
    if (rotationSpeed.x > 0.0f) rotationSpeed.x = speed;
    if (rotationSpeed.z > 0.0f) rotationSpeed.z = speed;

    if (gameObject().name != "Fan") return;
    if (rotationSpeed.z > 0.0f) rotationSpeed.z = 1.0f;
    Transform* up = transform().parent();
    if (up && up->gameObject().name == "Big Fan") rotationSpeed.y = -7.5f;
}

void WNDRotator::FixedUpdate() {
    if (!isRotate) return;
    // A moving body (a shaft the car drives on) turns through the physics, so it carries
    // what lies on it; plain scenery just turns.
    if (body_) {
        body_->MoveRotation(body_->rotation() * Step());
        return;
    }
    Transform& t = transform();
    t.SetLocalRotation(t.localRotation() * Step());
}

const Quaternion& WNDRotator::Step() {
    if (rotationSpeed != stepSpeed_) {
        stepSpeed_ = rotationSpeed;
        step_ = EulerDegrees(rotationSpeed);
    }
    return step_;
}

}  // namespace rh
