/*
 * Shows the owner's steering, tyre smoke and skid marks on the other devices' copies of a car. The
 * owner samples its car on a timer and sends a "CarView" call when something changed; a mirror
 * checks the call, stores the target angle and switches the effects. Each Update the mirror then
 * eases its steering and poses the wheel meshes itself, so the roll is never sent.
 */
#include "online/OnlineCarView.h"

#include <cmath>
#include <string>

#include "platform/core/Engine.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "vehicle/MyCarController.h"

namespace rh {

namespace {
constexpr float kSteerRate = 12.0f;  // per second: a received angle is reached within ~0.2 s
}

// Registered in Awake on owner and mirrors alike, ahead of Start, where the two roles part.
void OnlineCarView::Awake() {
    view_ = gameObject().GetComponent<NetworkView>();
    if (view_) view_->RegisterRpc("CarView", this, &OnlineCarView::CarView);
}

void OnlineCarView::Start() {
    car_ = gameObject().GetComponent<MyCarController>();
    if (!car_ || !view_) {
        log().Warning("OnlineCarView on " + gameObject().name +
                      " needs a car controller and a network view");
        return;
    }
    mirror_ = !view_->IsMine();
    if (!mirror_) InvokeRepeating(&OnlineCarView::SendView, kSendPeriod, kSendPeriod);
}

void OnlineCarView::SendView() {
    if (!car_ || !car_->frontLeftCollider) return;
    // Steering travels as whole tenths of a degree: 12.34 becomes 123 and arrives as 12.3.
    // Rounding also hides tiny changes from the comparison below.
    const int steer = static_cast<int>(std::lround(car_->frontLeftCollider->steerAngle() * 10.0f));
    int effects = 0;
    // The left rear wheel speaks for both; ShowEffects applies its state to the left and right
    // side.
    if (car_->RLWParticleSystem && car_->RLWParticleSystem->isPlaying()) effects |= kSmoke;
    if (car_->RLWTireSkid && car_->RLWTireSkid->emitting) effects |= kSkids;
    // A car whose view has not changed since the last call sends nothing.
    if (steer == sentSteer_ && effects == sentEffects_) return;
    sentSteer_ = steer;
    sentEffects_ = effects;
    view_->RPC("CarView", NetTarget::Others, {steer, effects});
}

void OnlineCarView::CarView(int steerTenths, int effects) {
    // Only a mirror accepts the call, and only from the car's owner.
    if (!mirror_ || view_->RpcSender() != view_->OwnerActor()) {
        log().Warning("CarView on " + gameObject().name + " from player " +
                      std::to_string(view_->RpcSender()) + ", who does not drive it: ignored");
        return;
    }
    // Refuses the whole message if the angle is beyond the limit or a bit other than smoke and
    // skids is set, so no part of it is applied.
    if (std::abs(steerTenths) > kMaxSteerTenths || (effects & ~(kSmoke | kSkids)) != 0) {
        log().Warning("CarView on " + gameObject().name + ": steer " + std::to_string(steerTenths) +
                      " or effects " + std::to_string(effects) + " out of range: ignored");
        return;
    }
    targetSteer_ = static_cast<float>(steerTenths) / 10.0f;
    ShowEffects(effects);
}

void OnlineCarView::ShowEffects(int effects) {
    effects_ = effects;
    const bool smoke = (effects & kSmoke) != 0;
    const bool skids = (effects & kSkids) != 0;
    for (ParticleSystem* p : {car_->RLWParticleSystem.get(), car_->RRWParticleSystem.get()}) {
        if (!p) continue;
        // Play and Stop are called only on a change of state, so a repeated message does not
        // restart running smoke.
        if (smoke && !p->isPlaying()) p->Play();
        if (!smoke && p->isPlaying()) p->Stop();
    }
    for (TrailRenderer* t : {car_->RLWTireSkid.get(), car_->RRWTireSkid.get()})
        if (t && t->emitting != skids) t->SetEmitting(skids);
}

void OnlineCarView::Update() {
    if (!mirror_ || !car_) return;
    PlaceWheels(time().deltaTime);
}

// The wheels roll with the speed the mirror is shown at, along the car's heading.
void OnlineCarView::PlaceWheels(float dt) {
    // Closes part of the gap each frame: at 60 frames a second 12 / 60 = 0.2, so a fifth of it.
    // The clamp stops a long frame from swinging past the target.
    steer_ += (targetSteer_ - steer_) * Clamp01(kSteerRate * dt);
    const WheelCollider* wheels[] = {car_->frontLeftCollider.get(), car_->frontRightCollider.get(),
                                     car_->rearLeftCollider.get(), car_->rearRightCollider.get()};
    GameObject* meshes[] = {car_->frontLeftMesh.get(), car_->frontRightMesh.get(),
                            car_->rearLeftMesh.get(), car_->rearRightMesh.get()};
    // The front left radius serves all four wheels and is a divisor below, so zero must not get
    // through.
    if (!wheels[0] || wheels[0]->radius() <= 0.0f) return;
    const float forward = glm::dot(view_->lastState().velocity, transform().forward());
    // Distance over radius gives radians: 10 m/s on a 0.5 m wheel for 0.02 s adds 0.4. Reversing
    // makes it negative, and fmod keeps the angle small so it does not lose precision over a long
    // match.
    spin_ = std::fmod(spin_ + forward / wheels[0]->radius() * dt, 2.0f * kPi);
    const Quaternion body = transform().rotation();
    for (int i = 0; i < 4; ++i) {
        if (!wheels[i] || !meshes[i]) continue;
        Vector3 position;
        Quaternion ignored;
        // Only the position is taken from the collider; the rotation is built from the received
        // steering and the local roll.
        wheels[i]->GetWorldPose(position, ignored);
        const float steer = i < 2 ? steer_ : 0.0f;
        // The product applies right to left: roll about the axle, then steer, then the car's
        // heading. Swapping the first two would tilt the axle of a steered wheel as it rolls.
        const Quaternion rotation = body * glm::angleAxis(steer * kDeg2Rad, Vector3(0, 1, 0)) *
                                    glm::angleAxis(spin_, Vector3(1, 0, 0));
        meshes[i]->transform().SetPosition(position);
        meshes[i]->transform().SetRotation(rotation);
    }
}

}  // namespace rh
