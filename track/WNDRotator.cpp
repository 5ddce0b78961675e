#include "track/WNDRotator.h"

#include <cmath>
#include <typeinfo>

#include "platform/core/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "track/IRotatorEvents.h"

namespace rh {

void WNDRotator::OnEnable() {
    based_ = false;  // nothing is owed for the time it was off
}

void WNDRotator::OnDisable() {
    const int64_t last = time().fixedStepCount - 1;  // the last step that should show
    if (isRotate && onlyDrawn_ && based_ && last > posedStep_ && !gameObject().IsDestroying())
        Pose(last);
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
    speed = preset_ ? presetSpeed_ : DrawSpeed(engine().random());
    if (rotationSpeed.y > 0.0f) rotationSpeed.y = speed;
    if (rotationSpeed.x > 0.0f) rotationSpeed.x = speed;
    if (rotationSpeed.z > 0.0f) rotationSpeed.z = speed;

    onlyDrawn_ = !body_ && OnlyDrawn();
    // The first looks are spread too: a level's scenery all starts in one frame.
    nextLook_ = time().fixedStepCount + int64_t(InstanceId() % uint64_t(kRestSteps));

    if (gameObject().name != "Fan") return;
    if (rotationSpeed.z > 0.0f) rotationSpeed.z = 1.0f;
    Transform* up = transform().parent();
    if (up && up->gameObject().name == "Big Fan") rotationSpeed.y = -7.5f;
}

void WNDRotator::FixedUpdate() {
    if (!isRotate) {
        based_ = false;
        return;
    }
    // A moving body (a shaft the car drives on) turns through the physics, so it carries
    // what lies on it; plain scenery just turns.
    if (body_) {
        body_->MoveRotation(body_->rotation() * Step());
        return;
    }
    if (!onlyDrawn_) {
        Transform& t = transform();
        t.SetLocalRotation(t.localRotation() * Step());
        return;
    }
    const int64_t now = time().fixedStepCount;
    if (!based_) Rebase(now - 1);
    TurnTo(now);
    if (now < nextLook_) return;
    nextLook_ = now + kRestSteps;
    // Spread over the rest's length, so the sleepers do not all wake in one step. (Asked
    // after the turn, a rester's position read at its last look still holds.)
    if (!InSight()) RestFixedUpdates(kRestSteps + int(InstanceId() % uint64_t(kRestSteps)));
}

void WNDRotator::TurnTo(int64_t step) {
    // Turned by someone else or given a new speed, it goes on from there; for a rester that
    // counts from its last turn.
    if (transform().localRotation() != posed_ || rotationSpeed != stepSpeed_) Rebase(posedStep_);
    Pose(step);
}

void WNDRotator::Rebase(int64_t step) {
    base_ = transform().localRotation();
    baseStep_ = posedStep_ = step;
    posed_ = base_;
    based_ = true;
    const Quaternion s = Step();
    const double sine = glm::length(glm::dvec3(s.x, s.y, s.z));
    stepAngle_ = 2.0 * std::atan2(sine, double(s.w));
    axis_ = sine > 0.0 ? Vector3(glm::dvec3(s.x, s.y, s.z) / sine) : Vector3(0, 1, 0);
}

void WNDRotator::Pose(int64_t step) {
    if (step == posedStep_) return;
    // A quaternion comes back to itself after two full turns.
    constexpr double kTwoTurns = 4.0 * 3.14159265358979323846;
    const double turned = std::fmod(double(step - baseStep_) * stepAngle_, kTwoTurns);
    transform().SetLocalRotation(base_ * glm::angleAxis(float(turned), axis_));
    posed_ = transform().localRotation();
    posedStep_ = step;
}

namespace {

// Meshes and rotators only, all the way down (exact classes: anything else may matter to
// more than the picture).
bool OnlyDrawnBelow(const Transform& t) {
    for (const auto& c : t.gameObject().components()) {
        const Behaviour& b = *c;
        const std::type_info& type = typeid(b);
        if (type != typeid(MeshFilter) && type != typeid(MeshRenderer) &&
            type != typeid(WNDRotator))
            return false;
    }
    for (const Transform* child : t.children())
        if (!OnlyDrawnBelow(*child)) return false;
    return true;
}

}  // namespace

bool WNDRotator::OnlyDrawn() {
    return OnlyDrawnBelow(transform());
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
