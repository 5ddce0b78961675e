#pragma once
#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Ref.h"

namespace rh {

class Camera;
class IRotatorEvents;
class Rigidbody;

// Spins windmills, fans and coins at a slightly random rate, once per physics step. In the
// online match it stands still until the race starts. Scenery that is only drawn (meshes, no
// colliders or anything else below it) takes its pose from the step count, so it can rest
// while it is beyond the camera's sight and stand where it belongs as soon as it is seen.
class WNDRotator : public Behaviour {
public:
    Vector3 rotationSpeed{0.0f};
    float speed = 0.0f;
    Ref<IRotatorEvents> OEM;
    bool isRotate = false;

    static constexpr int kOnlineScene = 2;
    // Beyond the far plane by this much, nothing the camera can cover during one rest sees it.
    static constexpr float kSightMargin = 400.0f;
    static constexpr int kRestSteps = 25;

    static void Fields(FieldBinder<WNDRotator>& f) {
        f("rotationSpeed", &WNDRotator::rotationSpeed);
    }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void FixedUpdate() override;
    bool WantsUpdate() const override { return false; }
    void StartRotating() { isRotate = true; }
    // Its speed, drawn from the game's random numbers.
    static float DrawSpeed(Random& random) { return random.Range(1.8f, 2.3f); }
    // A speed drawn for it ahead of its Start (a coin built after its turn), so that Start
    // draws none: the random numbers are taken in the same order as if it had started then.
    void PresetSpeed(float s) {
        presetSpeed_ = s;
        preset_ = true;
    }

private:
    // The turn of one step, worked out again only when the speed changes.
    const Quaternion& Step();
    // Drawn-only scenery: its pose at a step is its pose at baseStep_ turned by the steps since.
    void TurnTo(int64_t step);
    void Rebase(int64_t step);
    void Pose(int64_t step);
    bool OnlyDrawn();
    bool InSight();

    Ref<Rigidbody> body_;  // a kinematic body turns through the physics
    Ref<Camera> camera_;
    Vector3 stepSpeed_{0.0f};
    Quaternion step_{1, 0, 0, 0};
    bool onlyDrawn_ = false;
    bool based_ = false;
    Quaternion base_{1, 0, 0, 0};
    int64_t baseStep_ = 0;
    Quaternion posed_{1, 0, 0, 0};  // what it last put in the transform, at posedStep_
    int64_t posedStep_ = 0;
    Vector3 axis_{0, 1, 0};  // the step turn as an axis and an angle
    double stepAngle_ = 0.0;
    int64_t nextLook_ = 0;  // the step it next asks whether it is in sight
    float presetSpeed_ = 0.0f;
    bool preset_ = false;
};

}  // namespace rh
