/*
 * Turns held pedals, steering and handbrake into motor torque, brake torque, steer angles and
 * sideways friction on four wheel colliders. Update measures wheel speed and body velocity first,
 * then reads either the touch buttons or the input actions, and those branches call the driving
 * methods, which act on the fresh measurements. Coasting, sounds and the speed read-out run as
 * timed repetitions beside the frame step, and recovery from a drift reschedules itself. The mode
 * flags tie it together: autopilot, a win or a loss halts Update, and the driving methods also
 * return early on autopilot because timed calls can reach them without Update.
 */
#include "vehicle/MyCarController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/GameManager.h"
#include "game/PlayerControls.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/TouchHoldButton.h"
#include "vehicle/CarHelper.h"
#include "vehicle/SceneObjectField.h"

namespace rh {

namespace {
// Rounds halves to the even integer, as the speed limit and the read-out do.
int RoundHalfEven(float v) {
    // Under the default rounding mode 88.5 gives 88 and 89.5 gives 90, so with a maxSpeed of 90
    // the throttle already cuts at 89.5.
    return static_cast<int>(std::nearbyint(v));
}

const char* kTouchWarning =
    "Touch controls are not completely set up. You must drag and drop your scene buttons in the "
    "KalvernCarController component.";
}  // namespace

MyCarController::MyCarController() = default;
MyCarController::~MyCarController() = default;

void MyCarController::Fields(FieldBinder<MyCarController>& f) {
    using C = MyCarController;
    f("maxSpeed", &C::maxSpeed, FieldRange::Above(0));
    f("maxReverseSpeed", &C::maxReverseSpeed, FieldRange::AtLeast(0));
    f("accelerationMultiplier", &C::accelerationMultiplier, FieldRange::AtLeast(0));
    f("maxSteeringAngle", &C::maxSteeringAngle, FieldRange::Between(0, 90));
    f("steeringSpeed", &C::steeringSpeed, FieldRange::AtLeast(0));
    f("brakeForce", &C::brakeForce, FieldRange::AtLeast(0));
    f("decelerationMultiplier", &C::decelerationMultiplier, FieldRange::AtLeast(0));
    // Must stay above zero because Handbrake divides by it to find where a drift starts.
    f("handbrakeDriftMultiplier", &C::handbrakeDriftMultiplier, FieldRange::Above(0));
    f("bodyMassCenter", &C::bodyMassCenter);
    f("frontLeftMesh", &C::frontLeftMesh);
    f("frontRightMesh", &C::frontRightMesh);
    f("rearLeftMesh", &C::rearLeftMesh);
    f("rearRightMesh", &C::rearRightMesh);
    f("frontLeftCollider", &C::frontLeftCollider);
    f("frontRightCollider", &C::frontRightCollider);
    f("rearLeftCollider", &C::rearLeftCollider);
    f("rearRightCollider", &C::rearRightCollider);
    f("useEffects", &C::useEffects);
    f("RLWParticleSystem", &C::RLWParticleSystem);
    f("RRWParticleSystem", &C::RRWParticleSystem);
    f("RLWTireSkid", &C::RLWTireSkid);
    f("RRWTireSkid", &C::RRWTireSkid);
    f("useUI", &C::useUI);
    BindSceneObject(f, "carSpeedText", &C::carSpeedText);
    f("useSounds", &C::useSounds);
    f("carEngineSound", &C::carEngineSound);
    f("tireScreechSound", &C::tireScreechSound);
    f("useTouchControls", &C::useTouchControls);
    BindSceneObject(f, "throttleButton", &C::throttleButton);
    BindSceneObject(f, "reverseButton", &C::reverseButton);
    BindSceneObject(f, "turnRightButton", &C::turnRightButton);
    BindSceneObject(f, "turnLeftButton", &C::turnLeftButton);
    BindSceneObject(f, "handbrakeButton", &C::handbrakeButton);
}

void MyCarController::Start() {
    // Clears the flags before the listeners are attached, so that a result or autopilot switch
    // arriving through them is not wiped.
    StartRun();

    gameManager = engine().FindObjectOfType<GameManager>();
    if (gameManager) {
        gameManager->WinEvnet.AddListener(this, &MyCarController::WinPlayer);
        gameManager->LoseEvent.AddListener(this, &MyCarController::LosePlayer);
    } else {
        log().Warning("MyCarController: no GameManager in the scene");
    }
    carHelper = gameObject().GetComponent<CarHelper>();
    // The helper's switch ends in ChangeStatus, which is how the autopilot takes the controls away
    // from this class and gives them back.
    if (carHelper) carHelper->waypointDel.AddListener(this, &MyCarController::ChangeStatus);
    SetUpCar();
}

// Takes the resting values that later methods work from: each wheel's sideways friction and the
// engine pitch. It must run before the first drift, since SetSlips scales the saved slips and
// RecoverTraction restores them.
void MyCarController::SetUpCar() {
    carRigidbody = gameObject().GetComponent<Rigidbody>();
    if (carRigidbody) carRigidbody->SetCenterOfMass(bodyMassCenter);

    auto wheels = Wheels();
    for (int i = 0; i < 4; ++i) {
        *Friction(i) = FrictionCurve{};
        // A wheel that is not set keeps a default curve and its saved slip unchanged; the loops
        // over the wheels skip its null pointer.
        if (!wheels[i]) {
            log().Warning(gameObject().name + ": a wheel collider is not set");
            continue;
        }
        *Friction(i) = wheels[i]->sidewaysFriction();
        *SavedSlip(i) = wheels[i]->sidewaysFriction().extremumSlip;
    }

    if (carEngineSound) initialCarEngineSoundPitch = carEngineSound->pitch;
    if (useUI)
        InvokeRepeating(&MyCarController::CarSpeedUI, 0.0f, 0.1f);
    else if (carSpeedText)
        carSpeedText->SetText("0");
    // The repetition is scheduled only if sounds are on at this moment. Turning useSounds off
    // later is picked up by CarSounds itself, but turning it on later does not start the
    // repetition.
    if (useSounds) {
        InvokeRepeating(&MyCarController::CarSounds, 0.0f, 0.1f);
    } else {
        if (carEngineSound) carEngineSound->Stop();
        if (tireScreechSound) tireScreechSound->Stop();
    }
    if (!useEffects) StopEffects();
    if (useTouchControls) SetupTouchControls();
}

void MyCarController::StopEffects() {
    if (RLWParticleSystem) RLWParticleSystem->Stop();
    if (RRWParticleSystem) RRWParticleSystem->Stop();
    if (RLWTireSkid) RLWTireSkid->SetEmitting(false);
    if (RRWTireSkid) RRWTireSkid->SetEmitting(false);
}

void MyCarController::SetupTouchControls() {
    // All five buttons are needed. With one absent touchControlsSetup stays false, and Update
    // falls back to the input actions even though useTouchControls is on.
    if (!(throttleButton && reverseButton && turnRightButton && turnLeftButton &&
          handbrakeButton)) {
        log().Warning(kTouchWarning);
        return;
    }
    throttlePTI = throttleButton->GetComponent<TouchHoldButton>();
    reversePTI = reverseButton->GetComponent<TouchHoldButton>();
    turnLeftPTI = turnLeftButton->GetComponent<TouchHoldButton>();
    turnRightPTI = turnRightButton->GetComponent<TouchHoldButton>();
    handbrakePTI = handbrakeButton->GetComponent<TouchHoldButton>();
    touchControlsSetup = true;
}

void MyCarController::Update() {
    // On autopilot or after the result the speed and local velocities keep their last values, so
    // the read-out, which runs on its own timer, goes on showing the last speed.
    if (!modes_.Driving()) return;
    // Circumference times turns per minute, taken to an hour and divided by 1000: km/h for a
    // radius in metres. A radius of 0.35 at 600 rpm gives about 79.2. The sign follows the wheel's
    // rotation, and a spinning wheel reads faster than the body moves.
    if (frontLeftCollider)
        carSpeed =
            frontLeftCollider->radius() * 6.2831855f * frontLeftCollider->rpm() * 60.0f / 1000.0f;
    // In the car's own axes the sign of z tells forward from backward, which decides between
    // driving and braking, and x is the sideways slide.
    if (carRigidbody) {
        Vector3 local = transform().InverseTransformDirection(carRigidbody->velocity());
        localVelocityX = local.x;
        localVelocityZ = local.z;
    }
    if (useTouchControls && touchControlsSetup)
        TouchBranch();
    else
        ActionBranch();
}

namespace {
// A button without the hold component counts as not held.
bool Held(const Ref<TouchHoldButton>& button) {
    return button && button->isHeld();
}
}  // namespace

void MyCarController::TouchBranch() {
    // Both pedals are tested first, or the throttle case would hide the combination. Each pedal
    // case stops coasting before it acts, so that DecelerateCar does not bleed off speed while the
    // motor pushes.
    if (Held(throttlePTI) && Held(reversePTI)) {
        StopDeceleration();
        BothPedals();
    } else if (Held(throttlePTI)) {
        StopDeceleration();
        GoForward();
    } else if (Held(reversePTI)) {
        StopDeceleration();
        GoReverse();
    }
    if (Held(turnLeftPTI)) TurnLeft();
    if (Held(turnRightPTI)) TurnRight();
    if (Held(handbrakePTI)) {
        StopDeceleration();
        Handbrake();
    }
    // Called on each frame without the handbrake, where ActionBranch calls it once on release.
    // Once the slip equals the saved one, a call no longer touches the wheels.
    if (!Held(handbrakePTI)) RecoverTraction();
    if (!Held(throttlePTI) && !Held(reversePTI)) ThrottleOff();
    // The decelerating() test keeps a new repetition from being stacked on the running one in each
    // frame.
    if (!Held(reversePTI) && !Held(throttlePTI) && !Held(handbrakePTI) && !decelerating())
        StartDeceleration();
    if (!Held(turnLeftPTI) && !Held(turnRightPTI) && steeringAxis != 0.0f) ResetSteeringAngle();
    AnimateWheelMeshes();
}

void MyCarController::ActionBranch() {
    auto player = control->Player();
    turnDirection = player.TurnRightandLeft()->ReadValue<Vector2>();
    const float speed = player.Speed()->ReadValue<float>();
    const float stop = player.Stop()->ReadValue<float>();
    const float drift = player.Drift()->ReadValue<float>();
    // A pedal acts only at exactly 1 and counts as released only at exactly 0.
    if (speed == 1.0f && stop == 1.0f) {
        StopDeceleration();
        BothPedals();
    } else if (speed == 1.0f) {
        StopDeceleration();
        GoForward();
    } else if (stop == 1.0f) {
        StopDeceleration();
        GoReverse();
    }
    if (turnDirection.x < 0.0f) TurnLeft();
    if (turnDirection.x > 0.0f) TurnRight();
    if (drift == 1.0f) {
        StopDeceleration();
        Handbrake();
    }
    // Only the frame of release starts the recovery; RecoverTraction then schedules its own
    // further runs.
    if (player.Drift()->WasReleasedThisFrame()) {
        RecoverTraction();
        log().Debug("released");
    }
    if (stop == 0.0f && speed == 0.0f) ThrottleOff();
    if (stop == 0.0f && speed == 0.0f && drift == 0.0f && !decelerating()) StartDeceleration();
    Vector2 turn = player.TurnRightandLeft()->ReadValue<Vector2>();
    // Compares the squared length, so a stick within about 0.00001 of the centre counts as let go.
    if (glm::dot(turn, turn) < 9.9999994e-11f && steeringAxis != 0.0f) ResetSteeringAngle();
    AnimateWheelMeshes();
}

void MyCarController::LookForSlide() {
    // Uses the sideways velocity from the last Update and ignores its direction. The result stands
    // until the next look.
    modes_.Set(CarModes::Mode::Sliding, std::fabs(localVelocityX) > 2.5f);
}

// The timer and the Coasting flag change together here and in StartDeceleration; a flag left set
// would keep the next coast from starting.
void MyCarController::StopDeceleration() {
    CancelInvoke(&MyCarController::DecelerateCar);
    modes_.Set(CarModes::Mode::Coasting, false);
}

void MyCarController::StartDeceleration() {
    InvokeRepeating(&MyCarController::DecelerateCar, 0.0f, 0.1f);
    modes_.Set(CarModes::Mode::Coasting, true);
}

// The order front left, front right, rear left, rear right is shared with Friction and SavedSlip,
// so one index means the same wheel in all three. Unset wheels come back as null.
std::array<WheelCollider*, 4> MyCarController::Wheels() const {
    return {frontLeftCollider.get(), frontRightCollider.get(), rearLeftCollider.get(),
            rearRightCollider.get()};
}

FrictionCurve* MyCarController::Friction(int wheel) {
    // as_const selects the const overload; without it this function would call itself. Casting the
    // const away is valid because this overload runs only on a non-const object.
    return const_cast<FrictionCurve*>(std::as_const(*this).Friction(wheel));
}
const FrictionCurve* MyCarController::Friction(int wheel) const {
    const FrictionCurve* curves[] = {&FLwheelFriction, &FRwheelFriction, &RLwheelFriction,
                                     &RRwheelFriction};
    // An index out of range lands on the nearest end: -1 gives the front left wheel, 7 the rear
    // right.
    return curves[std::clamp(wheel, 0, 3)];
}
float* MyCarController::SavedSlip(int wheel) {
    return const_cast<float*>(std::as_const(*this).SavedSlip(wheel));
}
const float* MyCarController::SavedSlip(int wheel) const {
    const float* slips[] = {&FLWextremumSlip, &FRWextremumSlip, &RLWextremumSlip, &RRWextremumSlip};
    return slips[std::clamp(wheel, 0, 3)];
}

// All four wheels are driven and braked alike.
void MyCarController::DriveAllWheels(float motorTorque) {
    for (WheelCollider* w : Wheels())
        if (w) {
            // Brakes leaves its torque on the wheels and ThrottleOff does not clear it, so driving
            // has to release it here.
            w->SetBrakeTorque(0.0f);
            w->SetMotorTorque(motorTorque);
        }
}

void MyCarController::GoForward() {
    if (OnAutopilot()) return;
    LookForSlide();
    DriftCarPS();
    // The throttle builds by 3 a second, from rest to full in a third of a second, and goes on
    // building while the car still brakes below.
    throttleAxis = std::min(throttleAxis + 3.0f * time().deltaTime, 1.0f);
    // Rolling backward faster than 1, the car is braked first and driven forward only once it has
    // slowed.
    if (localVelocityZ < -1.0f) {
        Brakes();
        return;
    }
    // With a multiplier of 6 and the throttle at 0.5 each wheel gets 150. At the limit the torque
    // is removed, not replaced by braking.
    if (RoundHalfEven(carSpeed) < maxSpeed)
        DriveAllWheels(static_cast<float>(accelerationMultiplier) * 50.0f * throttleAxis);
    else
        ThrottleOff();
}

void MyCarController::GoReverse() {
    if (OnAutopilot()) return;
    LookForSlide();
    DriftCarPS();
    throttleAxis = std::max(throttleAxis - 3.0f * time().deltaTime, -1.0f);
    if (localVelocityZ > 1.0f) {
        Brakes();
        return;
    }
    // carSpeed is negative in reverse, so without the absolute value this limit would never take
    // hold.
    if (std::abs(RoundHalfEven(carSpeed)) < maxReverseSpeed)
        DriveAllWheels(static_cast<float>(accelerationMultiplier) * 50.0f * throttleAxis);
    else
        ThrottleOff();
}

void MyCarController::TurnLeft() {
    if (OnAutopilot()) return;
    // At a steeringSpeed of 0.5 the axis moves 5 a second, from centre to full lock in 0.2
    // seconds.
    steeringAxis = std::max(steeringAxis - 10.0f * steeringSpeed * time().deltaTime, -1.0f);
    SteerFrontWheels();
}

void MyCarController::TurnRight() {
    if (OnAutopilot()) return;
    steeringAxis = std::min(steeringAxis + 10.0f * steeringSpeed * time().deltaTime, 1.0f);
    SteerFrontWheels();
}

void MyCarController::ResetSteeringAngle() {
    if (OnAutopilot()) return;
    const float step = 10.0f * steeringSpeed * time().deltaTime;
    if (steeringAxis < 0.0f)
        steeringAxis += step;
    else if (steeringAxis > 0.0f)
        steeringAxis -= step;
    // The steps can jump over zero instead of landing on it. The real wheel angle therefore ends
    // the return: under 1 degree the axis becomes exactly 0, and the input branches stop calling.
    if (frontLeftCollider && std::fabs(frontLeftCollider->steerAngle()) < 1.0f) steeringAxis = 0.0f;
    SteerFrontWheels();
}

// Each call closes the gap to the target angle by the steering speed's share.
void MyCarController::SteerFrontWheels() {
    const float target = steeringAxis * static_cast<float>(maxSteeringAngle);
    // The share is per call, not per second. With a 27 degree target and 0.5 the angle goes 0,
    // 13.5, 20.25; the clamp keeps a speed above 1 from overshooting.
    const float t = Clamp01(steeringSpeed);
    for (WheelCollider* w : {frontLeftCollider.get(), frontRightCollider.get()})
        if (w) w->SetSteerAngle(w->steerAngle() + (target - w->steerAngle()) * t);
}

// Forward then reverse in one frame left the forward torque under the brakes, and at a crawl
// reverse drove against forward: the car crept on. With both pedals down the brake wins.
void MyCarController::BothPedals() {
    if (OnAutopilot()) return;
    LookForSlide();
    DriftCarPS();
    // throttleAxis is left alone, so releasing one pedal continues the ramp from where it stood.
    ThrottleOff();
    Brakes();
}

void MyCarController::ThrottleOff() {
    if (OnAutopilot()) return;
    for (WheelCollider* w : Wheels())
        if (w) w->SetMotorTorque(0.0f);
}

void MyCarController::Brakes() {
    if (OnAutopilot()) return;
    for (WheelCollider* w : Wheels())
        if (w) w->SetBrakeTorque(static_cast<float>(brakeForce));
}

// One coasting step, run every 0.1 seconds: it unwinds the throttle, scales the velocity down and
// takes the motor off until the car stands.
void MyCarController::DecelerateCar() {
    if (OnAutopilot()) return;
    LookForSlide();
    DriftCarPS();
    const float dt = time().deltaTime;
    if (throttleAxis != 0.0f) {
        if (throttleAxis > 0.0f)
            throttleAxis -= 10.0f * dt;
        else if (throttleAxis < 0.0f)
            throttleAxis += 10.0f * dt;
        // Snaps a small remainder to zero so the next step does not carry it past. With a frame
        // time of 0.03 the throttle goes 1, 0.7, 0.4, then 0.1, which becomes 0.
        if (std::fabs(throttleAxis) < 0.15f) throttleAxis = 0.0f;
    }
    if (!carRigidbody) return;
    // A multiplier of 2 keeps about 95% of the speed per run, or some 61% after ten runs. The
    // whole vector is scaled, vertical motion included.
    carRigidbody->SetVelocity(
        carRigidbody->velocity() *
        (1.0f / (1.0f + 0.025f * static_cast<float>(decelerationMultiplier))));
    ThrottleOff();
    if (glm::length(carRigidbody->velocity()) < 0.25f) {
        carRigidbody->SetVelocity(Vector3(0.0f));
        // The Coasting flag stays set, so the input branches do not restart the repetition for a
        // car at rest; the next pedal or handbrake clears it.
        CancelInvoke(&MyCarController::DecelerateCar);
    }
}

void MyCarController::SetSlips(float axis) {
    auto wheels = Wheels();
    const float m = static_cast<float>(handbrakeDriftMultiplier);
    for (int i = 0; i < 4; ++i) {
        // Scales from the saved slip, not the current one, so repeated calls do not compound. A
        // saved 0.2 with multiplier 5 and axis 0.5 gives 0.5. The curve is a copy and takes effect
        // only when written back.
        Friction(i)->extremumSlip = axis * (*SavedSlip(i) * m);
        if (wheels[i]) wheels[i]->SetSidewaysFriction(*Friction(i));
    }
}

// Applies no brake torque: the drift comes from raising the sideways extremum slip over time, up
// to the multiplier times its saved value.
void MyCarController::Handbrake() {
    if (OnAutopilot()) return;
    // A recovery run still pending would lower the slips again during the new drift.
    CancelInvoke(&MyCarController::RecoverTraction);
    driftingAxis = driftingAxis + time().deltaTime;
    const float s = FLWextremumSlip;
    const float m = static_cast<float>(handbrakeDriftMultiplier);
    // Starts the axis at 1 / m, where the slip equals the saved one, so a drift never begins with
    // less slip than at rest. With m = 5 that is 0.2, and the axis reaches 1 after another 0.8
    // seconds.
    if (driftingAxis * s * m < s) driftingAxis = s / (s * m);
    if (driftingAxis > 1.0f) driftingAxis = 1.0f;
    LookForSlide();
    if (driftingAxis < 1.0f) SetSlips(driftingAxis);
    // Set before DriftCarPS, which reads it to decide on the skid marks.
    modes_.Set(CarModes::Mode::TractionLocked, true);
    DriftCarPS();
}

// Unwinds a released drift through its own chain of timed runs, about one a frame.
void MyCarController::RecoverTraction() {
    if (OnAutopilot()) return;
    modes_.Set(CarModes::Mode::TractionLocked, false);
    const float dt = time().deltaTime;
    driftingAxis = std::max(driftingAxis - dt / 1.5f, 0.0f);
    // The front left wheel decides for all four. The axis falls by 1 in 1.5 seconds, and a run
    // that takes the slip below the saved value is followed by one that restores each wheel
    // exactly and zeroes the axis. Equal slips end the chain.
    if (FLwheelFriction.extremumSlip > FLWextremumSlip) {
        SetSlips(driftingAxis);
        Invoke(&MyCarController::RecoverTraction, dt);
    } else if (FLwheelFriction.extremumSlip < FLWextremumSlip) {
        auto wheels = Wheels();
        for (int i = 0; i < 4; ++i) {
            Friction(i)->extremumSlip = *SavedSlip(i);
            if (wheels[i]) wheels[i]->SetSidewaysFriction(*Friction(i));
        }
        driftingAxis = 0.0f;
    }
}

void MyCarController::PlaySmoke(bool play) {
    if (!RLWParticleSystem || !RRWParticleSystem) {
        log().Warning(gameObject().name + ": rear wheel smoke is not set");
        return;
    }
    if (play) {
        // Called every frame while sliding: starting again would restart the emission.
        if (!RLWParticleSystem->isPlaying()) RLWParticleSystem->Play();
        if (!RRWParticleSystem->isPlaying()) RRWParticleSystem->Play();
    } else {
        RLWParticleSystem->Stop();
        RRWParticleSystem->Stop();
    }
}

void MyCarController::EmitSkids(bool on) {
    if (!RLWTireSkid || !RRWTireSkid) {
        log().Warning(gameObject().name + ": rear wheel skid marks are not set");
        return;
    }
    RLWTireSkid->SetEmitting(on);
    RRWTireSkid->SetEmitting(on);
}

void MyCarController::DriftCarPS() {
    if (OnAutopilot()) return;
    if (!useEffects) {
        // Stopping on each call lets useEffects be turned off while smoke or marks are showing.
        StopEffects();
        return;
    }
    PlaySmoke(isDrifting());
    // Marks ask for more than smoke: a sideways speed of 3 smokes but leaves none unless the
    // handbrake drift is in force, and carSpeed must exceed 12 either way.
    EmitSkids((isTractionLocked() || std::fabs(localVelocityX) > 5.0f) &&
              std::fabs(carSpeed) > 12.0f);
}

void MyCarController::CarSounds() {
    if (!useSounds) {
        if (carEngineSound && carEngineSound->isPlaying()) carEngineSound->Stop();
        if (tireScreechSound && tireScreechSound->isPlaying()) tireScreechSound->Stop();
        return;
    }
    // Adds to the pitch saved at start, not to the current one, so it does not creep up. A speed
    // of 25 raises it by 1.
    if (carEngineSound && carRigidbody)
        carEngineSound->pitch =
            initialCarEngineSoundPitch + glm::length(carRigidbody->velocity()) / 25.0f;
    if (!tireScreechSound) {
        log().Warning(gameObject().name + ": the tyre screech sound is not set");
        return;
    }
    if (isDrifting() || (isTractionLocked() && std::fabs(carSpeed) > 12.0f)) {
        // Restarting a playing sound on each run, ten times a second, would keep cutting it back
        // to its beginning.
        if (!tireScreechSound->isPlaying()) tireScreechSound->Play();
    } else if (!isTractionLocked() || std::fabs(carSpeed) < 12.0f) {
        tireScreechSound->Stop();
    }
}

void MyCarController::CarSpeedUI() {
    if (!useUI) return;
    if (!carSpeedText) {
        log().Warning(gameObject().name + ": the speed read-out is not set");
        return;
    }
    // Reverse shows as a positive number: -12.4 reads 12.
    carSpeedText->SetText(std::to_string(std::abs(RoundHalfEven(carSpeed))));
}

void MyCarController::ChangeStatus(bool index) {
    modes_.Set(CarModes::Mode::Autopilot, index);
}

void MyCarController::AnimateWheelMeshes() {
    if (OnAutopilot()) return;
    const WheelCollider* wheels[] = {frontLeftCollider.get(), frontRightCollider.get(),
                                     rearLeftCollider.get(), rearRightCollider.get()};
    GameObject* meshes[] = {frontLeftMesh.get(), frontRightMesh.get(), rearLeftMesh.get(),
                            rearRightMesh.get()};
    for (int i = 0; i < 4; ++i) {
        if (!wheels[i] || !meshes[i]) {
            log().Warning(gameObject().name + ": a wheel or wheel mesh is not set");
            // One incomplete pair ends the pass, so the wheels after it in the order keep their
            // old pose.
            return;
        }
        Vector3 position;
        Quaternion rotation;
        wheels[i]->GetWorldPose(position, rotation);
        meshes[i]->transform().SetPosition(position);
        meshes[i]->transform().SetRotation(rotation);
    }
}

}  // namespace rh
