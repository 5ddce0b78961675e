#pragma once
#include <memory>
#include <vector>

#include "game/PlayerInputBehaviour.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "track/ITrackCar.h"

namespace rh {

class AudioSource;
class GameManager;
class GameObject;
class Material;
class Rigidbody;
struct RaycastHit;
class ScoreManager;
class Transform;
class WaypointSystem;

// Switches the autopilot on (true) or off (false).
using WaypointDel = Event<bool>;

enum class Status { normal = 0, waypoints = 1 };

// Everything on the player's car that is not wheel physics: ground test, jump, flip, air turn and
// push, paint, coins and other trigger volumes, resets to the last safe place, and the autopilot
// along waypoint paths.
class CarHelper : public PlayerInputBehaviour, public ITrackCar {
public:
    WaypointDel waypointDel;
    float rayLength = 0.0f;
    float turboForce = 0.0f;
    float rotSpeed = 0.0f;
    float waypointSpeed = 0.0f;
    float lookSpeed = 0.0f;
    bool isGround = false;
    int groundLayer = 0;
    Ref<GameObject> flipBtn;
    std::vector<const Material*> materials;
    Vector2 turnDirection{0.0f};
    Ref<Rigidbody> rb;
    Ref<GameManager> gameManager;
    Ref<ScoreManager> scoreManager;
    bool isWin = false;
    bool isLose = false;
    bool isWaypoint = false;
    float flipCooldown = 0.0f;
    int materialNum = 0;
    Vector3 andgularVelocity{0.0f};
    bool isPause = false;
    Ref<AudioSource> jumpSfx;
    Ref<AudioSource> flipSfx;
    Vector3 lastPos{0.0f};
    Status status = Status::normal;
    Ref<Transform> pointTarget;
    Ref<WaypointSystem> wSystem;

    CarHelper();
    ~CarHelper() override;

    static void Fields(FieldBinder<CarHelper>& f) {
        f("rayLength", &CarHelper::rayLength, FieldRange::Above(0));
        f("turboForce", &CarHelper::turboForce, FieldRange::AtLeast(0));
        f("rotSpeed", &CarHelper::rotSpeed, FieldRange::AtLeast(0));
        f("waypointSpeed", &CarHelper::waypointSpeed, FieldRange::Above(0));
        f("lookSpeed", &CarHelper::lookSpeed, FieldRange::AtLeast(0));
        f("groundLayer", &CarHelper::groundLayer);
    }

    Transform& CarTransform() const override { return transform(); }
    void SwitchWaypoints(bool on) override { waypointDel.Invoke(on); }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    void WaypointStatus(bool index);
    void WinPlayer() { isWin = true; }
    void LosePlayer() { isLose = true; }
    void DisableControl() { isPause = true; }
    void StartPauseDelayCo();

protected:
    // Start from the flags on: flip button, sounds, safe place, the autopilot switch.
    void SetUpControl();
    // Loads the paints and puts entry `paintIndex` on the body (the first child).
    void PaintBody(int paintIndex);

    // What the car tells its session; the online match has its own hub.
    virtual bool OffTrack(float z) const;
    virtual void RaiseFixRot();
    virtual void RaiseWin();
    virtual void RaiseAddScore();
    virtual void TakeCoin(GameObject& coin);
    virtual void EnterWaypoints(GameObject& path);

private:
    void ApplyPaint();
    void ListenToSession();
    void FlyWaypoints();
    void DriveNormal();
    void AirMoves();
    void GroundTest();
    void NoteSafeSpot();
    static bool SteadyGround(const RaycastHit& hit);
    void HandOnUpright();
    void ResetCar();
    Task PauseDelay();
};

}  // namespace rh
