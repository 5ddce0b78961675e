/*
 * Each frame Update picks between flying along a waypoint path and normal driving, according to
 * status, which follows waypointDel through WaypointStatus. Session events arrive as listeners
 * that just set isWin, isLose or isPause, and DriveNormal reads those flags on its next run.
 * Trigger volumes feed the rest: coins move lastPos, the place ResetCar returns to, and waypoint
 * objects choose the path and first target that FlyWaypoints steers to. Start has to find the
 * rigidbody, since Update does nothing without it.
 */
#include "vehicle/CarHelper.h"

#include <cmath>
#include <string>

#include "game/GameManager.h"
#include "game/PlayerControls.h"
#include "game/ScoreManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "track/MapGenerator.h"
#include "track/MapObject.h"
#include "track/WaypointSystem.h"
#include "vehicle/RotationBlend.h"

namespace rh {

namespace {
const Vector3 kJumpForce{0.0f, 500000.0f, 0.0f};
constexpr float kFanForce = 1000000.0f;
constexpr float kFlipCooldown = 3.0f;
// The air push was tuned at 60 frames a second, one push a frame; it is scaled by the frame's
// share of that so a second of holding gains the same speed at any frame rate.
constexpr float kTurboFrameTime = 1.0f / 60.0f;

std::string Describe(const Vector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}
}  // namespace

CarHelper::CarHelper() = default;
CarHelper::~CarHelper() = default;

void CarHelper::Start() {
    status = Status::normal;
    ApplyPaint();
    rb = gameObject().GetComponent<Rigidbody>();
    if (rb) rb->SetUseGravity(true);
    ListenToSession();
    SetUpControl();
}

void CarHelper::SetUpControl() {
    isWin = false;
    isLose = false;
    isWaypoint = false;
    flipBtn = engine().Find("Flip Btn");
    if (flipBtn) flipBtn->SetActive(true);
    flipCooldown = 0.0f;
    if (GameObject* jump = engine().Find("Jump SFX")) jumpSfx = jump->GetComponent<AudioSource>();
    if (GameObject* flip = engine().Find("Flip SFX")) flipSfx = flip->GetComponent<AudioSource>();
    // Until a coin moves it, a reset drops the car here, 4 units above the world origin.
    lastPos = Vector3(0.0f, 4.0f, 0.0f);
    waypointDel.AddListener(this, &CarHelper::WaypointStatus);
}

// The paint chosen in the garage goes on the body, the car's first child.
void CarHelper::ApplyPaint() {
    materialNum = engine().System<PlayerPrefs>()->GetInt("Material");
    log().Debug("Material " + std::to_string(materialNum));
    PaintBody(materialNum);
}

void CarHelper::PaintBody(int paintIndex) {
    materials = engine().assets().LoadAll<Material>("Car Materials");
    Transform* body = transform().GetChild(0);
    if (!body) {
        log().Warning(gameObject().name + " has no body to paint");
        return;
    }
    log().Debug(body->gameObject().name);
    // Must come before the range check below, whose fallback to paint 0 needs at least one paint
    // in the list.
    if (materials.empty()) {
        log().Warning("No paints under \"Car Materials\"");
        return;
    }
    // The index comes from stored preferences and may not fit the loaded list. With 5 paints, 0 to
    // 4 are used as they are, while -1 or 5 becomes 0.
    int paint = paintIndex;
    if (paint < 0 || paint >= static_cast<int>(materials.size())) {
        log().Warning("Paint " + std::to_string(paintIndex) + " is not one of the " +
                      std::to_string(materials.size()) + " paints; using paint 0");
        paint = 0;
    }
    if (auto* renderer = body->gameObject().GetComponent<MeshRenderer>())
        renderer->SetMaterial(materials[paint]);
    else
        log().Warning(body->gameObject().name + " has no mesh renderer to paint");
}

void CarHelper::ListenToSession() {
    // Looked up ahead of the early return below, so coins can still score in a scene without a
    // GameManager.
    scoreManager = engine().FindObjectOfType<ScoreManager>();
    gameManager = engine().FindObjectOfType<GameManager>();
    if (!gameManager) {
        log().Warning("CarHelper: no GameManager in the scene");
        return;
    }
    gameManager->WinEvnet.AddListener(this, &CarHelper::WinPlayer);
    gameManager->LoseEvent.AddListener(this, &CarHelper::LosePlayer);
    gameManager->DisableControl.AddListener(this, &CarHelper::DisableControl);
    gameManager->EnableControl.AddListener(this, &CarHelper::StartPauseDelayCo);
}

// Keeps the flag and the enum in step; Update chooses its mode from status alone.
void CarHelper::WaypointStatus(bool index) {
    isWaypoint = index;
    status = index ? Status::waypoints : Status::normal;
}

void CarHelper::StartPauseDelayCo() {
    StartCoroutine(PauseDelay());
}

Task CarHelper::PauseDelay() {
    // DisableControl blocks input at once, but enabling it again takes effect only after this
    // wait, so presses made in that first 0.1 s do nothing here.
    co_await Wait(0.1f);
    isPause = false;
}

void CarHelper::Update() {
    // FlyWaypoints, DriveNormal and the methods they call use rb without testing it, so this check
    // covers them all.
    if (!rb) return;
    if (status == Status::waypoints)
        FlyWaypoints();
    else
        DriveNormal();
}

void CarHelper::FlyWaypoints() {
    // Gravity would pull the car off the straight line to its target; DriveNormal switches it back
    // on when the autopilot ends.
    rb->SetUseGravity(false);
    if (!pointTarget) return;
    Vector3 d = pointTarget->position() - transform().position();
    log().Debug(pointTarget->gameObject().name);
    float length = glm::length(d);
    // Dividing by the length keeps the speed at waypointSpeed however far the target is: an offset
    // of (3, 0, 4) at speed 10 gives (6, 0, 8). The length test avoids dividing by zero when the
    // car sits on the point.
    rb->SetVelocity(length > 0.00001f ? d / length * waypointSpeed : Vector3(0.0f));

    // The up hint is world -Z rather than +Y, so a leg that goes straight up still has a defined
    // orientation.
    Quaternion look = LookRotation(d, Vector3(0.0f, 0.0f, -0.5f));
    transform().SetRotation(
        BlendRotation(transform().rotation(), look, lookSpeed * time().deltaTime));

    // Half a unit counts as arrival. If there is no next point the target becomes null, and later
    // frames return early above with the velocity left as it was.
    if (glm::distance(transform().position(), pointTarget->position()) < 0.5f)
        pointTarget = wSystem ? wSystem->GetNextWaypoint(pointTarget.get()) : nullptr;
}

void CarHelper::DriveNormal() {
    rb->SetUseGravity(true);
    if (flipBtn)
        if (auto* button = flipBtn->GetComponent<Button>())
            button->SetInteractable(flipCooldown <= 0.0f);
    // Runs on below zero without a clamp, since the tests only ask whether it is at or under zero.
    flipCooldown -= time().deltaTime;

    Vector3 p = transform().position();
    if (p.y > 200.0f || p.y < -20.0f) ResetCar();
    // Read again because the height reset may just have moved the car; the track test must judge
    // where it stands now.
    p = transform().position();
    if (OffTrack(p.z)) ResetCar();

    // The bounds checks above still apply after the match is decided. A winning car keeps its
    // motion, while a losing one is held at zero velocity every frame.
    if (isWin) return;
    if (isLose) {
        rb->SetVelocity(Vector3(0.0f));
        return;
    }
    if (isPause) return;
    // AirMoves reads isGround, so the rays have to be cast first for this frame's answer.
    GroundTest();
    AirMoves();
}

void CarHelper::AirMoves() {
    auto player = control->Player();
    turnDirection = player.TurnRightandLeft()->ReadValue<Vector2>();
    // Degrees per second about the vertical axis: a rotSpeed of 90 turns the car 1.5 degrees in a
    // frame of 1/60 s.
    andgularVelocity = Vector3(0.0f, rotSpeed, 0.0f);
    const float dt = time().deltaTime;
    if (turnDirection.x < 0.0f && !isGround)
        rb->MoveRotation(rb->rotation() * EulerDegrees(andgularVelocity * -dt));
    if (turnDirection.x > 0.0f && !isGround)
        rb->MoveRotation(rb->rotation() * EulerDegrees(andgularVelocity * dt));
    // At 30 frames a second dt is twice kTurboFrameTime, so one push is 2 * turboForce; at 120 it
    // is half of turboForce.
    const float push = turboForce * dt / kTurboFrameTime;
    if (player.Speed()->ReadValue<float>() == 1.0f && !isGround)
        rb->AddForce(transform().forward() * push);
    if (player.Stop()->ReadValue<float>() == 1.0f && !isGround)
        rb->AddForce(transform().forward() * -push);
    if (player.Jump()->WasPressedThisFrame() && isGround) {
        rb->AddForce(kJumpForce);
        if (jumpSfx) jumpSfx->Play();
    }
    // Unlike the moves above, a flip works both on the ground and in the air; the cooldown is its
    // only limit.
    if (player.Flip()->WasPressedThisFrame() && flipCooldown <= 0.0f) {
        // The identity rotation levels the car and also drops its heading, leaving it facing world
        // +Z. Transform and rigidbody are both set so that they agree.
        transform().SetRotation(Quaternion(1, 0, 0, 0));
        rb->SetVelocity(Vector3(0.0f));
        flipCooldown = kFlipCooldown;
        rb->SetRotation(Quaternion(1, 0, 0, 0));
        if (flipSfx) flipSfx->Play();
    }
}

// Three rays down along world Z (not the heading), so a car over a small gap still stands.
void CarHelper::GroundTest() {
    auto* physics = engine().System<PhysicsWorld>();
    // The rays start 0.5 above the car's position, so they reach rayLength - 0.5 below it: a
    // rayLength of 2 finds ground down to 1.5 under that position.
    Vector3 p = transform().position() + Vector3(0.0f, 0.5f, 0.0f);
    const Vector3 down(0.0f, -1.0f, 0.0f);
    isGround = false;
    for (float dz : {0.0f, 2.0f, -2.0f})
        if (physics->Raycast(p + Vector3(0.0f, 0.0f, dz), down, rayLength, groundLayer)) {
            isGround = true;
            break;
        }
}

void CarHelper::ResetCar() {
    transform().SetPosition(lastPos);
    rb->SetVelocity(Vector3(0.0f));
    RaiseFixRot();
    transform().SetRotation(Quaternion(1, 0, 0, 0));
    // Cleared a second time after the FixRotEvent listeners have been called, so speed they gave
    // the car by then is dropped.
    rb->SetVelocity(Vector3(0.0f));
    rb->SetRotation(Quaternion(1, 0, 0, 0));
}

void CarHelper::OnTriggerEnter(Collider& other) {
    GameObject& hit = other.gameObject();
    if (hit.IsDestroying()) return;  // a coin taken earlier in this frame
    if (hit.CompareTag("Fan") && rb) {
        // Only the X difference counts, so the fan pushes sideways in world axes. With the fan at
        // x = 5 and the car at x = 2, dir is (1, 0, 0) and the force is (-1000000, 0, 0), away
        // from the fan. Equal x gives no push.
        Vector3 away(hit.transform().position().x - transform().position().x, 0.0f, 0.0f);
        Vector3 dir = glm::length(away) > 0.00001f ? glm::normalize(away) : Vector3(0.0f);
        rb->AddForce(dir * -kFanForce);
    }
    // Once either flag is set, touching another win trigger no longer raises the event.
    if (hit.CompareTag("Win") && !isLose && !isWin) RaiseWin();
    if (hit.CompareTag("Coin")) TakeCoin(hit);
    // Scores like a coin but leaves lastPos alone, so it does not become a reset point.
    if (hit.CompareTag("WCoin")) {
        RaiseAddScore();
        engine().Destroy(&hit);
    }
    if (hit.GetComponent<IWaypoint>()) EnterWaypoints(hit);
}

// Coins are safe places to come back to, except over a shaft, which turns under the car.
void CarHelper::TakeCoin(GameObject& coin) {
    RaiseAddScore();
    MapObject* piece = coin.GetComponentInParent<MapObject>();
    if (piece && !piece->isShaft) {
        // The reset point is 4 units above the coin, so the car drops onto the track. A coin
        // outside a MapObject still scores but leaves the old point in place.
        lastPos = coin.transform().position() + Vector3(0.0f, 4.0f, 0.0f);
        log().Debug("lastPos " + Describe(lastPos));
    }
    engine().Destroy(&coin);
}

bool CarHelper::OffTrack(float z) const {
    // With mapPosZ at 300 the car may be anywhere from z = -50 to z = 350, both ends included.
    return z > MapGenerator::mapPosZ + 50.0f || z < -50.0f;
}

void CarHelper::RaiseFixRot() {
    if (gameManager) gameManager->FixRotEvent.Invoke();
}

void CarHelper::RaiseWin() {
    if (gameManager) gameManager->WinEvnet.Invoke();
}

void CarHelper::RaiseAddScore() {
    if (scoreManager) scoreManager->AddScoreEvent.Invoke();
}

void CarHelper::EnterWaypoints(GameObject& path) {
    // Not null here, as OnTriggerEnter calls this only after finding an IWaypoint on the object.
    IWaypoint* waypoint = path.GetComponent<IWaypoint>();
    wSystem = path.GetComponent<WaypointSystem>();
    if (!wSystem) return;
    // Null means there is no current point yet.
    pointTarget = wSystem->GetNextWaypoint(nullptr);
    if (!pointTarget) {
        log().Warning("Waypoint path \"" + path.name + "\" has no points");
        return;
    }
    // Comes last, so a path is started only once wSystem and a first target are in place.
    waypoint->DoWaypoint();
}

}  // namespace rh
