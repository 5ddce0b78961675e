#include "track/WNDRotator.h"

#include "platform/core/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "track/IRotatorEvents.h"

namespace rh {

void WNDRotator::OnEnable() {
    turnedStep_ = time().fixedStepCount - 1;  // nothing is owed for the time it was off
}

void WNDRotator::OnDisable() {
    if (isRotate && onlyDrawn_ && !gameObject().IsDestroying()) CatchUp(time().fixedStepCount);
}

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

    onlyDrawn_ = !body_ && OnlyDrawn();

    if (gameObject().name != "Fan") return;
    if (rotationSpeed.z > 0.0f) rotationSpeed.z = 1.0f;
    Transform* up = transform().parent();
    if (up && up->gameObject().name == "Big Fan") rotationSpeed.y = -7.5f;
}

void WNDRotator::FixedUpdate() {
    const int64_t now = time().fixedStepCount;
    if (!isRotate) {
        turnedStep_ = now;
        return;
    }
    // A moving body (a shaft the car drives on) turns through the physics, so it carries
    // what lies on it; plain scenery just turns.
    if (body_) {
        body_->MoveRotation(body_->rotation() * Step());
        return;
    }
    CatchUp(now);
    Transform& t = transform();
    t.SetLocalRotation(t.localRotation() * Step());
    turnedStep_ = now;
    // Spread over the rest's length, so the sleepers do not all wake in one step.
    if (onlyDrawn_ && !InSight())
        RestFixedUpdates(kRestSteps + int(InstanceId() % uint64_t(kRestSteps)));
}

void WNDRotator::CatchUp(int64_t step) {
    if (step <= turnedStep_ + 1) return;
    // Step by step, as the turns would have gone, so the result is the same to the bit.
    Quaternion q = transform().localRotation();
    for (int64_t s = turnedStep_ + 1; s < step; ++s) q = glm::normalize(q * Step());
    transform().SetLocalRotation(q);
    turnedStep_ = step - 1;
}

bool WNDRotator::OnlyDrawn() {
    for (Behaviour* c : gameObject().GetComponentsInChildren<Behaviour>(true))
        if (!dynamic_cast<MeshFilter*>(c) && !dynamic_cast<MeshRenderer*>(c) &&
            !dynamic_cast<WNDRotator*>(c))
            return false;
    return true;
}

bool WNDRotator::InSight() {
    if (!camera_ || !camera_->enabled()) camera_ = Camera::Main(engine());
    if (!camera_) return true;  // nobody to ask: keep turning
    const float reach = camera_->farClipPlane + kSightMargin;
    const Vector3 d = transform().position() - camera_->transform().position();
    return glm::dot(d, d) <= reach * reach;
}

const Quaternion& WNDRotator::Step() {
    if (rotationSpeed != stepSpeed_) {
        stepSpeed_ = rotationSpeed;
        step_ = EulerDegrees(rotationSpeed);
    }
    return step_;
}

}  // namespace rh
