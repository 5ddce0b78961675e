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
#include "platform/render/TrailRenderer.h"
#include "platform/ui/Button.h"
#include "track/MapGenerator.h"
#include "track/MapObject.h"
#include "track/WaypointSystem.h"
#include "vehicle/CameraFollow.h"
#include "vehicle/RotationBlend.h"

namespace rh {

namespace {
const Vector3 kJumpForce{0.0f, 500000.0f, 0.0f};
constexpr float kFanForce = 1000000.0f;
constexpr float kFlipCooldown = 3.0f;
// The air push was tuned at 60 frames a second, one push a frame; it is scaled by the frame's
// share of that so a second of holding gains the same speed at any frame rate.
constexpr float kTurboFrameTime = 1.0f / 60.0f;
// A spot the car is put back on: upright, with road this far to each side and ahead and
// behind, level within a step its wheels climb, on ground that holds still.
constexpr float kUprightY = 0.9f;
constexpr float kSpotSide = 3.0f;
constexpr float kSpotLength = 4.0f;
constexpr float kSpotStep = 0.6f;
constexpr float kSpotRay = 4.0f;
// And road on down the way, so the car put back there has a run-up before a kicker's gap
// (put back at a kicker's foot it fell into the gap again and again).
constexpr float kRunUp[] = {8.0f, 16.0f, 24.0f};
constexpr float kRunUpRise = 3.0f;
constexpr float kRunUpRay = 8.0f;
constexpr float kResetLift = 1.0f;  // dropped from this far over the road onto its wheels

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
    rb->SetUseGravity(false);
    if (!pointTarget) return;
    Vector3 d = pointTarget->position() - transform().position();
    log().Debug(pointTarget->gameObject().name);
    float length = glm::length(d);
    rb->SetVelocity(length > 0.00001f ? d / length * waypointSpeed : Vector3(0.0f));

    // Looked at with the world's up: the hint along -Z rolled a car flying a descending or
    // sideways leg onto its roof, and a car entering a path in the air through a full turn.
    Quaternion look = LookRotation(d, Vector3(0.0f, 1.0f, 0.0f));
    transform().SetRotation(
        BlendRotation(transform().rotation(), look, lookSpeed * time().deltaTime));
    rb->SetAngularVelocity(Vector3(0.0f));

    if (glm::distance(transform().position(), pointTarget->position()) < 0.5f) {
        pointTarget = wSystem ? wSystem->GetNextWaypoint(pointTarget.get()) : nullptr;
        if (status == Status::normal) HandOnUpright();
    }
}

// The path lets the car go level on its heading and without spin, so it lands on its wheels
// (and flies a path that follows straight after from the same footing).
void CarHelper::HandOnUpright() {
    Vector3 f = transform().forward();
    f.y = 0.0f;
    const Quaternion level = glm::length(f) > 1e-3f ? LookRotation(f, Vector3(0.0f, 1.0f, 0.0f))
                                                    : Quaternion(1, 0, 0, 0);
    transform().SetRotation(level);
    rb->SetRotation(level);
    rb->SetAngularVelocity(Vector3(0.0f));
}

void CarHelper::DriveNormal() {
    rb->SetUseGravity(true);
    if (flipBtn)
        if (auto* button = flipBtn->GetComponent<Button>())
            button->SetInteractable(flipCooldown <= 0.0f);
    flipCooldown -= time().deltaTime;

    Vector3 p = transform().position();
    if (p.y > 200.0f || p.y < -20.0f) ResetCar();
    p = transform().position();
    if (OffTrack(p.z)) ResetCar();

    if (isWin) return;
    if (isLose) {
        rb->SetVelocity(Vector3(0.0f));
        return;
    }
    if (isPause) return;
    GroundTest();
    NoteSafeSpot();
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

// A place to come back to: the car stands upright on ground that holds still (no balance
// board, no turntable), with road around it and on ahead, so it is never put back on a
// tipping edge, over a gap or just before one. Checked while it drives, so the last one is near
// where it left the road.
void CarHelper::NoteSafeSpot() {
    if (!isGround || transform().up().y < kUprightY) return;
    auto* physics = engine().System<PhysicsWorld>();
    const Vector3 p = transform().position();
    const Vector3 down(0.0f, -1.0f, 0.0f);
    const Vector3 lift(0.0f, 0.5f, 0.0f);
    RaycastHit under;
    if (!physics->Raycast(p + lift, down, kSpotRay, groundLayer, under) || !SteadyGround(under))
        return;
    const Vector3 around[] = {
        {kSpotSide, 0, 0}, {-kSpotSide, 0, 0}, {0, 0, kSpotLength}, {0, 0, -kSpotLength}};
    for (const Vector3& offset : around) {
        RaycastHit hit;
        if (!physics->Raycast(p + lift + offset, down, kSpotRay, groundLayer, hit) ||
            !SteadyGround(hit) || std::fabs(hit.point.y - under.point.y) > kSpotStep)
            return;
    }
    for (float ahead : kRunUp)
        if (!physics->Raycast(p + Vector3(0.0f, kRunUpRise, ahead), down, kRunUpRay, groundLayer))
            return;
    lastPos = Vector3(p.x, under.point.y + kResetLift, p.z);
}

// Road of a track piece with no body of its own: boards and turntables move under a car.
bool CarHelper::SteadyGround(const RaycastHit& hit) {
    return hit.gameObject && !hit.rigidbody && hit.gameObject->GetComponentInParent<MapObject>();
}

// Put back upright at the last safe place, still: no speed and no spin (a kept spin tipped the
// car over within a second). The camera is put behind it and the skid marks broken at the
// jump in the same frame.
void CarHelper::ResetCar() {
    transform().SetPosition(lastPos);
    rb->SetVelocity(Vector3(0.0f));
    RaiseFixRot();
    transform().SetRotation(Quaternion(1, 0, 0, 0));
    rb->SetVelocity(Vector3(0.0f));
    rb->SetRotation(Quaternion(1, 0, 0, 0));
    rb->SetPosition(lastPos);
    rb->SetAngularVelocity(Vector3(0.0f));
    for (TrailRenderer* trail : gameObject().GetComponentsInChildren<TrailRenderer>())
        trail->Clear();
    for (CameraFollow* camera : engine().FindObjectsOfType<CameraFollow>())
        if (camera->carTransform.get() == &transform()) camera->SnapBehindCar();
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
    // Nor over a balance board, whose side tips under a car put back there.
    MapObject* piece = coin.GetComponentInParent<MapObject>();
    if (piece && !piece->isShaft && !piece->gameObject().CompareTag("Balance")) {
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
