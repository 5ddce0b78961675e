#pragma once
#include <array>
#include <memory>

#include "game/PlayerInputBehaviour.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "vehicle/CarModes.h"
#include "vehicle/FrictionCurve.h"

namespace rh {

class AudioSource;
class CarHelper;
class GameManager;
class GameObject;
class ParticleSystem;
class Rigidbody;
class Text;
class TouchHoldButton;
class TrailRenderer;
class WheelCollider;
namespace test {
class CarScene;
}

// Drives the player's car through its four physics wheels: throttle, reverse, steering, brakes,
// coasting, the handbrake drift and its recovery, and the car's smoke, skid marks, sounds, speed
// read-out and touch buttons.
class MyCarController : public PlayerInputBehaviour {
public:
    int maxSpeed = 0;
    int maxReverseSpeed = 45;
    int accelerationMultiplier = 0;
    int maxSteeringAngle = 27;
    float steeringSpeed = 0.5f;
    int brakeForce = 350;
    int decelerationMultiplier = 2;
    int handbrakeDriftMultiplier = 5;
    Vector3 bodyMassCenter{0.0f};
    Ref<GameObject> frontLeftMesh, frontRightMesh, rearLeftMesh, rearRightMesh;
    Ref<WheelCollider> frontLeftCollider, frontRightCollider, rearLeftCollider, rearRightCollider;
    bool useEffects = false;
    Ref<ParticleSystem> RLWParticleSystem, RRWParticleSystem;
    Ref<TrailRenderer> RLWTireSkid, RRWTireSkid;
    bool useUI = false;
    Ref<Text> carSpeedText;
    bool useSounds = false;
    Ref<AudioSource> carEngineSound, tireScreechSound;
    bool useTouchControls = false;
    Ref<GameObject> throttleButton, reverseButton, turnRightButton, turnLeftButton, handbrakeButton;

    float carSpeed = 0.0f;

    MyCarController();
    ~MyCarController() override;
    static void Fields(FieldBinder<MyCarController>& f);

    void Start() override;
    void Update() override;

    void GoForward();
    void GoReverse();
    // Throttle and brake pedal held together: the brakes go on, the motor off.
    void BothPedals();
    void TurnLeft();
    void TurnRight();
    void ResetSteeringAngle();
    void ThrottleOff();
    void DecelerateCar();
    void Brakes();
    void Handbrake();
    void RecoverTraction();
    void DriftCarPS();
    void CarSpeedUI();
    void CarSounds();

    // Read-outs for tests and tools.
    float steeringAxisValue() const { return steeringAxis; }
    float throttleAxisValue() const { return throttleAxis; }
    float driftingAxisValue() const { return driftingAxis; }
    // Sideways faster than 2.5 when GoForward, GoReverse, Handbrake or DecelerateCar last looked.
    bool isDrifting() const { return modes_.Has(CarModes::Mode::Sliding); }
    // A handbrake drift is in force.
    bool isTractionLocked() const { return modes_.Has(CarModes::Mode::TractionLocked); }
    bool decelerating() const { return modes_.Has(CarModes::Mode::Coasting); }
    bool touchReady() const { return touchControlsSetup; }
    bool waypointMode() const { return modes_.Has(CarModes::Mode::Autopilot); }
    bool finished() const { return modes_.Finished(); }
    FrictionCurve workingFriction(int wheel) const { return *Friction(wheel); }
    float savedSlip(int wheel) const { return *SavedSlip(wheel); }

protected:
    // Start from the centre of mass on: the body, wheels, sounds, read-out, effects, touch.
    void SetUpCar();
    void ChangeStatus(bool index);
    void WinPlayer() { modes_.Set(CarModes::Mode::Won, true); }
    void LosePlayer() { modes_.Set(CarModes::Mode::Lost, true); }
    // The player drives from here: no autopilot, no result yet.
    void StartRun() { modes_.StartRun(); }
    const CarModes& modes() const { return modes_; }
    void AnimateWheelMeshes();
    void TouchBranch();
    void ActionBranch();
    void StopDeceleration();
    void StartDeceleration();
    void SetupTouchControls();
    void StopEffects();
    void SteerFrontWheels();
    void DriveAllWheels(float motorTorque);
    void SetSlips(float axis);
    void PlaySmoke(bool play);
    void EmitSkids(bool on);

    std::array<WheelCollider*, 4> Wheels() const;
    // The non-const overload lets the caller change a curve in place; the const one serves
    // read-outs such as workingFriction.
    FrictionCurve* Friction(int wheel);
    const FrictionCurve* Friction(int wheel) const;
    float* SavedSlip(int wheel);
    const float* SavedSlip(int wheel) const;

    Ref<Rigidbody> carRigidbody;
    float steeringAxis = 0.0f;
    float throttleAxis = 0.0f;
    float driftingAxis = 0.0f;
    float localVelocityZ = 0.0f;
    float localVelocityX = 0.0f;
    bool touchControlsSetup = false;
    FrictionCurve FLwheelFriction, FRwheelFriction, RLwheelFriction, RRwheelFriction;
    float FLWextremumSlip = 0.0f, FRWextremumSlip = 0.0f, RLWextremumSlip = 0.0f,
          RRWextremumSlip = 0.0f;
    Vector2 turnDirection{0.0f};
    Ref<GameManager> gameManager;
    Ref<CarHelper> carHelper;
    float initialCarEngineSoundPitch = 0.0f;
    Ref<TouchHoldButton> throttlePTI, reversePTI, turnRightPTI, turnLeftPTI, handbrakePTI;

private:
    friend class test::CarScene;  // sets a slide or a drift to test what follows from it
    bool OnAutopilot() const { return modes_.Has(CarModes::Mode::Autopilot); }
    // Whether the car slides sideways faster than 2.5, as the frame step's operations look.
    void LookForSlide();

    CarModes modes_;
};

}  // namespace rh
