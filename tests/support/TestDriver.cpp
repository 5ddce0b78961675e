#include "tests/support/TestDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "game/GameManager.h"
#include "game/ScoreManager.h"
#include "online/OnlineEventManager.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "tests/support/TestEngine.h"
#include "vehicle/CameraFollow.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh {

namespace {
constexpr float kHalfPiece = 25.0f;
constexpr float kSideStep = 21.0f;
constexpr float kFullLockError = 20.0f;  // degrees of heading error that take full lock
constexpr float kAxisSlack = 0.05f;
constexpr float kAirBand = 8.0f;
constexpr double kDriftSeconds = 0.6;
constexpr float kCoinVolumeDrop = 1.2f;  // a coin's volume hangs this far under its origin
constexpr float kCoinSight = 45.0f;
constexpr float kCoinPassed = 2.5f;  // this close the car's nose is through it
constexpr float kCoinReach = 5.2f;   // off the road's middle
constexpr float kCoinHighest = 8.0f;
constexpr float kSpeedOpenRoad = 125.0f;  // km/h
constexpr float kSpeedSideStep = 80.0f;
constexpr float kSlowDown = 6.0f;  // m/s² the driver plans to brake at before a slower piece
const std::pair<const char*, float> kPieceSpeeds[] = {
    {"Rotating Shaft", 85.0f}, {"Balance", 85.0f}, {"Fans", 100.0f}, {"Jump", 75.0f}};
constexpr float kTopSpeedShare = 0.98f;
constexpr float kBrakeAbove = 8.0f;   // km/h over the target that take the brakes
constexpr float kRoadLane = 3.8f;     // the farthest off the middle the car aims on the road
constexpr float kBoardLane = 2.5f;    // on a balance board, which tips under a car near its side
constexpr float kCalmLane = 0.8f;     // beside a fan's gust, which blows over the outer lane
constexpr float kGustReach = 6.0f;    // along Z from the fan
constexpr float kCoinGrab = 2.2f;     // a coin's volume reaches this far past the car's middle
constexpr float kLaneSlack = 1.0f;    // on the way to a coin, past the lane
constexpr float kShaftCrest = 10.0f;  // before a shaft piece's origin, the top of its climb
constexpr float kShaftAimPast = 25.0f;
constexpr float kAirPushAim = 12.0f;  // degrees off the road's way that still get an air push
constexpr float kCoinInset = 1.2f;    // aimed beside a coin's middle, within its volume's reach
// The human-like player.
constexpr float kHumanLook = 0.2f;    // seconds between its looks
constexpr float kHumanSight = 25.0f;  // how far ahead it sees the road
constexpr float kHumanTap = 3.0f;     // degrees off its aim that take a key
constexpr float kHumanHold = 9.0f;    // and that take the key held till the next look
constexpr float kHumanOpenRoad = 95.0f;
constexpr float kHumanSideStep = 70.0f;
const std::pair<const char*, float> kHumanSpeeds[] = {
    {"Rotating Shaft", 80.0f}, {"Balance", 75.0f}, {"Fans", 85.0f}, {"Jump", 70.0f}};

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

float WrapDegrees(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}
}  // namespace

TestDriver::TestDriver(Engine& engine) : engine_(engine) {}
TestDriver::~TestDriver() = default;

bool TestDriver::Attach() {
    if (car_) return true;
    session_ = engine_.FindObjectOfType<GameManager>();
    if (!session_) return AttachOnline();
    if (!session_->player()) return false;
    car_ = session_->player();
    helper_ = car_->GetComponent<CarHelper>();
    controller_ = car_->GetComponent<MyCarController>();
    body_ = car_->GetComponent<Rigidbody>();
    score_ = engine_.FindObjectOfType<ScoreManager>();
    session_->FixRotEvent.AddListener([this] {
        ++resets_;
        resetFrame_ = engine_.time().frameCount;
    });
    ReadRoad();
    return helper_ && body_ && controller_;
}

// The car of this device among the match's cars, once it has been spawned.
bool TestDriver::AttachOnline() {
    if (!hub_) {
        hub_ = engine_.FindObjectOfType<OnlineEventManager>();
        if (!hub_) return false;
        online_ = true;
        hub_->startGame.AddListener([this] { raceStarted_ = true; });
        hub_->finishGame.AddListener([this](int i) {
            if (result_ == 0) result_ = i;
        });
        hub_->AddScoreEvent.AddListener([this] { ++onlineCoins_; });
        hub_->FixRotEvent.AddListener([this] { ++resets_; });
    }
    for (GameObject* go : engine_.FindGameObjectsWithTag("Player")) {
        const NetworkView* view = go->GetComponent<NetworkView>();
        if (view && view->IsMine()) car_ = go;
    }
    if (!car_) return false;
    helper_ = car_->GetComponent<CarHelper>();
    controller_ = car_->GetComponent<MyCarController>();
    body_ = car_->GetComponent<Rigidbody>();
    ReadRoad();
    return helper_ && body_ && controller_;
}

// The pieces as the generator laid them: each covers 50 along Z around where it was put, the
// shaft 52 (28 behind, 24 ahead), and a two-sided piece steps the road 21 sideways in a half
// cosine over its whole length.
void TestDriver::ReadRoad() {
    pieces_.clear();
    gusts_.clear();
    GameObject* root = engine_.FindWithTag("Root");
    if (!root) return;
    for (Transform* child : root->transform().children()) {
        GameObject& go = child->gameObject();
        if (go.name == "Obstacles") continue;
        Vector3 p = child->position();
        Piece piece{p.x, p.z, p.z - kHalfPiece, p.z + kHalfPiece, 0.0f, go.name};
        if (go.CompareTag("Rotating Shaft")) {
            piece.from = p.z - 28.0f;
            piece.to = p.z + 24.0f;
        }
        if (go.CompareTag("Left")) piece.shiftX = -kSideStep;
        if (go.CompareTag("Right")) piece.shiftX = kSideStep;
        pieces_.push_back(piece);
    }
    std::sort(pieces_.begin(), pieces_.end(),
              [](const Piece& a, const Piece& b) { return a.z < b.z; });
    for (GameObject* fan : engine_.FindGameObjectsWithTag("Fan"))
        gusts_.push_back({fan->transform().position().x, fan->transform().position().z});
}

const TestDriver::Piece* TestDriver::PieceAt(float z) const {
    if (pieces_.empty()) return nullptr;
    for (const Piece& p : pieces_)
        if (z < p.to) return &p;
    return &pieces_.back();
}

float TestDriver::RoadX(float z) const {
    const Piece* p = PieceAt(z);
    if (!p) return 0.0f;
    if (p->shiftX == 0.0f) return p->x;
    const float t = std::clamp((z - p->from) / (p->to - p->from), 0.0f, 1.0f);
    return p->x + p->shiftX * (1.0f - std::cos(kPi * t)) / 2.0f;
}

// How far off the middle the car may be at `q`: less on a balance board, which tips under a
// car near its side, and next to nothing on a fan's side beside its gust.
float TestDriver::LaneAt(const Vector3& q) const {
    const Piece* p = PieceAt(q.z);
    float keep = p && StartsWith(p->kind, "Balance") ? kBoardLane : kRoadLane;
    for (const Gust& g : gusts_) {
        const float middle = RoadX(g.z);
        if (std::fabs(q.z - g.z) < kGustReach && (q.x - middle) * (g.x - middle) > 0.0f)
            keep = std::min(keep, kCalmLane);
    }
    return keep;
}

// Where to aim for a coin: beside it by as much as its volume allows, towards the middle, and
// within the lane there.
float TestDriver::CoinAim(const Vector3& c) const {
    const float middle = RoadX(c.z);
    const float off = c.x - middle;
    const float inset = std::min(std::fabs(off), kCoinInset);
    const float aim = off - std::copysign(inset, off);
    const float keep = LaneAt(c);
    return middle + std::clamp(aim, -keep, keep);
}

// Kilometres per hour that suit a piece.
float TestDriver::PieceSpeed(const Piece& p) const {
    if (p.shiftX != 0.0f) return kSpeedSideStep;
    for (const auto& [kind, speed] : kPieceSpeeds)
        if (StartsWith(p.kind, kind)) return speed;
    return kSpeedOpenRoad;
}

// Kilometres per hour that suit the pieces just ahead, within the car's own top speed.
float TestDriver::TargetSpeed(float z) const {
    float target = kSpeedOpenRoad;
    for (float ahead = 0.0f; ahead <= 80.0f; ahead += 5.0f) {
        const Piece* p = PieceAt(z + ahead);
        if (!p) break;
        const float v = PieceSpeed(*p) / 3.6f;
        target = std::min(target, std::sqrt(v * v + 2.0f * kSlowDown * ahead) * 3.6f);
    }
    return std::min(target, kTopSpeedShare * static_cast<float>(controller_->maxSpeed));
}

// A player sees the coins: every quarter of a second, note those near the car.
void TestDriver::LookForCoins() {
    const double now = engine_.time().time;
    if (now < nextCoinLook_) return;
    nextCoinLook_ = now + 0.25;
    coins_.clear();
    const float z = car_->transform().position().z;
    for (GameObject* coin : engine_.FindGameObjectsWithTag("Coin")) {
        if (coin->IsDestroying()) continue;
        Vector3 p = coin->transform().position() - Vector3(0.0f, kCoinVolumeDrop, 0.0f);
        if (p.z > z - 5.0f && p.z < z + kCoinSight) coins_.push_back(p);
    }
}

// The nearest coin ahead that lies on the road, at a height a car on the road reaches and
// near enough the car's lane to be grabbed; waypoint paths take their own.
const Vector3* TestDriver::CoinToTake(const Vector3& pos) const {
    const Vector3* best = nullptr;
    for (const Vector3& c : coins_) {
        const float ahead = c.z - pos.z;
        if (ahead < kCoinPassed || ahead > kCoinSight) continue;
        if (best && c.z >= best->z) continue;
        const Piece* p = PieceAt(c.z);
        if (!p || StartsWith(p->kind, "Waypoint")) continue;
        const float off = std::fabs(c.x - RoadX(c.z));
        if (off > kCoinReach) continue;
        if (c.y > kCoinHighest) continue;
        if (off > LaneAt(c) + kCoinGrab) continue;
        if (!LaneLeadsTo(pos, c)) continue;
        best = &c;
    }
    return best;
}

// Whether the way to the coin and on past it keeps within the lanes it crosses: a coin a piece
// ahead is not worth leaving a balance board's middle for, nor one that leaves the car in the
// gust just after it (at pace the car is still about as far off a few lengths on).
bool TestDriver::LaneLeadsTo(const Vector3& pos, const Vector3& c) const {
    const Vector3 aim(CoinAim(c), c.y, c.z);
    auto within = [&](const Vector3& q) {
        return std::fabs(q.x - RoadX(q.z)) <= LaneAt(q) + kLaneSlack;
    };
    for (float f = 0.25f; f < 1.0f; f += 0.25f)
        if (!within(pos + (aim - pos) * f)) return false;
    for (float past : {4.0f, 8.0f})
        if (!within(aim + Vector3(RoadX(c.z + past) - RoadX(c.z), 0.0f, past))) return false;
    return true;
}

bool TestDriver::GroundAhead(const Vector3& from) const {
    auto* physics = engine_.System<PhysicsWorld>();
    return physics && physics->Raycast(from, Vector3(0, -1, 0), 8.0f, 1);
}

void TestDriver::Key(const char* path, bool down) {
    auto it = std::find(held_.begin(), held_.end(), path);
    bool isDown = it != held_.end();
    if (down == isDown) return;
    ScriptedInput& input = engine_.System<InputSystem>()->scripted();
    if (down) {
        input.Press(path);
        held_.push_back(path);
    } else {
        input.Release(path);
        held_.erase(it);
    }
}

void TestDriver::ReleaseAll() {
    engine_.System<InputSystem>()->scripted().ReleaseAll();
    held_.clear();
    steer_ = 0.0f;
}

bool TestDriver::finished() const {
    if (online_) return result_ != 0;
    return session_ && session_->isFinal;
}
bool TestDriver::won() const {
    if (online_) return result_ == 1;
    return session_ && session_->isWin;
}
int TestDriver::coins() const {
    if (online_) return onlineCoins_;
    return score_ ? score_->coin : 0;
}

void TestDriver::Step() {
    if (!Attach()) return;
    if (!finished()) Watch();
    if (finished() || helper_->status == Status::waypoints || (online_ && !raceStarted_) ||
        parked_) {
        ReleaseAll();
        return;
    }
    const float dt = engine_.time().deltaTime > 0.0f ? engine_.time().deltaTime : 1.0f / 60.0f;
    if (human_)
        HumanDrive(dt);
    else
        Drive(dt);
}

// What the player would have seen in the frame just drawn: the car on its roof, or hidden
// from the chase camera.
void TestDriver::Watch() {
    if (car_->transform().up().y < 0.0f) {
        ++upsideDownFrames_;
        const Piece* under = PieceAt(car_->transform().position().z);
        const bool flying =
            helper_->status == Status::waypoints || (under && StartsWith(under->kind, "Jump"));
        upsideDownOutside_ += !flying;
    }
    if (!CameraSeesCar()) {
        ++hiddenFrames_;
        hiddenAfterReset_ += engine_.time().frameCount - resetFrame_ <= 60;
    }
}

bool TestDriver::CameraSeesCar() const {
    const CameraFollow* camera = engine_.FindObjectOfType<CameraFollow>();
    auto* physics = engine_.System<PhysicsWorld>();
    if (!camera || !physics || !camera->isStarted) return true;
    const Vector3 from = camera->transform().position();
    const Vector3 to = car_->transform().position();
    const float distance = glm::length(to - from);
    if (distance < 1e-3f) return true;
    RaycastHit hit;
    return !physics->Raycast(from, (to - from) / distance, distance, PhysicsWorld::AllLayers, hit,
                             false, body_.get());
}

// The speed read-out, as the player reads it (km/h, whole numbers).
float TestDriver::HudSpeed() const {
    const Text* text = controller_->carSpeedText.get();
    return text ? static_cast<float>(std::atoi(text->text.c_str())) : 0.0f;
}

// A person's speed for what comes: slow enough for a side-step at 70, for a kicker (fast
// enough to clear its gap), a board or a shaft; the open road at 95.
float TestDriver::HumanSpeedFor(const Piece& p) const {
    if (p.shiftX != 0.0f) return kHumanSideStep;
    for (const auto& [kind, speed] : kHumanSpeeds)
        if (StartsWith(p.kind, kind)) return speed;
    return kHumanOpenRoad;
}

// The human-like player. It sees the road only 25 ahead (its middle, and what kind of piece
// it is) and its speed on the read-out; it looks every 0.2 s and holds keys until the next
// look, or taps a steering key for half of that. No coin chasing, no plan past what it sees.
void TestDriver::HumanDrive(float dt) {
    Key("<Keyboard>/space", false);
    Key("<Keyboard>/q", false);
    if (tapFor_ > 0.0f) {
        tapFor_ -= dt;
        if (tapFor_ <= 0.0f) {
            Key("<Keyboard>/a", false);
            Key("<Keyboard>/d", false);
        }
    }
    Transform& t = car_->transform();
    upsideDownFor_ = t.up().y < 0.3f ? upsideDownFor_ + dt : 0.0f;
    stuckFor_ = reverseFor_ <= 0.0f &&
                        std::find(held_.begin(), held_.end(), "<Keyboard>/w") != held_.end() &&
                        HudSpeed() < 3.0f
                    ? stuckFor_ + dt
                    : 0.0f;
    if (reverseFor_ > 0.0f) reverseFor_ -= dt;
    decideIn_ -= dt;
    if (decideIn_ > 0.0f) return;
    decideIn_ += kHumanLook;

    if (upsideDownFor_ > 1.0f && helper_->flipCooldown <= 0.0f) {
        Key("<Keyboard>/q", true);
        upsideDownFor_ = 0.0f;
    }
    if (stuckFor_ > 1.5f) {
        reverseFor_ = 1.0f;
        stuckFor_ = 0.0f;
    }
    const Vector3 pos = t.position();
    Vector3 fwd = t.forward();
    fwd.y = 0.0f;
    if (glm::length(fwd) < 1e-3f) fwd = Vector3(0, 0, 1);
    fwd = glm::normalize(fwd);
    const float speed = HudSpeed();
    const bool grounded = helper_->isGround;  // the player sees its car in the air or not
    const float yaw = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    const float yawRate = body_->angularVelocity().y * kRad2Deg;  // seen turning on screen

    // Steer at a point of the road's middle ahead, as far as the speed asks and it can see.
    const float ahead = std::clamp(6.0f + 0.3f * speed, 8.0f, kHumanSight);
    const float wanted = grounded
                             ? std::atan2(RoadX(pos.z + ahead) - pos.x, ahead) * kRad2Deg
                             : std::atan2(RoadX(pos.z + 10.0f) - RoadX(pos.z), 10.0f) * kRad2Deg;
    const float err = WrapDegrees(wanted - yaw) - yawRate * kHumanLook;
    const float side = err > 0.0f ? 1.0f : -1.0f;
    const float size = std::fabs(err);
    const bool reversing = reverseFor_ > 0.0f;
    const float key = reversing ? -side : side;  // backing out, it steers the other way
    Key("<Keyboard>/a", size > kHumanTap && key < 0.0f);
    Key("<Keyboard>/d", size > kHumanTap && key > 0.0f);
    tapFor_ = size > kHumanTap && size < kHumanHold ? kHumanLook / 2.0f : 0.0f;

    // The speed for the slowest piece in sight, braking to it as soon as it shows.
    float target = kHumanOpenRoad;
    for (float along = 0.0f; along <= kHumanSight; along += 5.0f)
        if (const Piece* p = PieceAt(pos.z + along)) target = std::min(target, HumanSpeedFor(*p));
    target = std::min(target, kTopSpeedShare * static_cast<float>(controller_->maxSpeed));
    if (reversing) {
        Key("<Keyboard>/w", false);
        Key("<Keyboard>/s", true);
        return;
    }
    Key("<Keyboard>/w", grounded && speed < target - 2.0f);
    Key("<Keyboard>/s", grounded && speed > target + 6.0f);
}

void TestDriver::Drive(float dt) {
    Transform& t = car_->transform();
    const Vector3 pos = t.position();
    Vector3 fwd = t.forward();
    fwd.y = 0.0f;
    if (glm::length(fwd) < 1e-3f) fwd = Vector3(0, 0, 1);
    fwd = glm::normalize(fwd);
    const Vector3 v = body_->velocity();
    const float speed = glm::dot(v, fwd) * 3.6f;
    const bool grounded = helper_->isGround;

    // Taps last one frame: let go of last frame's.
    Key("<Keyboard>/space", false);
    Key("<Keyboard>/q", false);

    // On its roof or side: flip back once it has settled a little.
    upsideDownFor_ = t.up().y < 0.3f ? upsideDownFor_ + dt : 0.0f;
    if (upsideDownFor_ > 0.6f && helper_->flipCooldown <= 0.0f) {
        Key("<Keyboard>/q", true);
        upsideDownFor_ = 0.0f;
    }

    // Steer at a point ahead on the road's chosen line, or at a coin worth taking.
    LookForCoins();
    float lookAhead = 7.0f + std::fabs(v.z) * 0.45f;
    float tx = RoadX(pos.z + lookAhead);
    // Before a kicker or a shaft's climb, line up straight down the middle: the car flies the
    // way it leaves the crest.
    const Piece* next = PieceAt(pos.z + 20.0f);
    const Piece* here = PieceAt(pos.z);
    const bool kickerAhead =
        next && StartsWith(next->kind, "Jump") && pos.z + 20.0f < next->z - 10.0f;
    const auto beforeCrest = [&](const Piece* p) {
        return p && StartsWith(p->kind, "Rotating Shaft") && pos.z < p->z - kShaftCrest;
    };
    if (kickerAhead) {
        lookAhead = 7.0f + std::fabs(v.z) * 0.3f;
        tx = RoadX(pos.z + lookAhead);
    } else if (beforeCrest(next) || beforeCrest(here)) {
        // The shaft's crest throws the car over the turntable: reach it pointing down the road
        // (aiming far past it), a little off the middle rather than turned.
        const Piece* shaft = beforeCrest(here) ? here : next;
        lookAhead = std::max(lookAhead, shaft->z - kShaftCrest - pos.z + kShaftAimPast);
        tx = RoadX(pos.z + lookAhead);
    } else if (const Vector3* coin = CoinToTake(pos)) {
        lookAhead = std::max(coin->z - pos.z, 6.0f);
        tx = CoinAim(*coin);
    }
    // Aim the way the car actually moves as much as the way it points, so a slide (a fan's
    // gust, a turning shaft carrying it sideways) is steered against.
    float yaw = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    if (grounded && std::fabs(v.x) + std::fabs(v.z) > 3.0f)
        yaw += 0.5f * WrapDegrees(std::atan2(v.x, v.z) * kRad2Deg - yaw);
    // In the air the body only turns; point it down the road to land straight.
    const float wanted = grounded
                             ? std::atan2(tx - pos.x, lookAhead) * kRad2Deg
                             : std::atan2(RoadX(pos.z + 10.0f) - RoadX(pos.z), 10.0f) * kRad2Deg;
    const float yawRate = body_->angularVelocity().y * kRad2Deg;
    const float err = WrapDegrees(wanted - yaw) - yawRate * (grounded ? 0.12f : 0.3f);
    if (grounded) {
        // Tap the keys so the car's steering follows an amount that suits the error, as a
        // player feathers A and D (held, the steering runs to full lock in a fifth of a second).
        const float wantedAxis = std::clamp(err / kFullLockError, -1.0f, 1.0f);
        const float axis = controller_->steeringAxisValue();
        steer_ = wantedAxis > axis + kAxisSlack   ? 1.0f
                 : wantedAxis < axis - kAxisSlack ? -1.0f
                                                  : 0.0f;
    } else if (std::fabs(err) > kAirBand) {
        steer_ = err > 0.0f ? 1.0f : -1.0f;
    } else if (std::fabs(err) < kAirBand * 0.4f) {
        steer_ = 0.0f;
    }

    // Stuck against something: back out for a moment, steering the other way.
    const bool tryingToGo = std::find(held_.begin(), held_.end(), "<Keyboard>/w") != held_.end();
    // (Hung on an edge it may read as airborne now and then: count that too.)
    stuckFor_ = tryingToGo && std::fabs(speed) < 3.0f && v.y > -1.0f ? stuckFor_ + dt : 0.0f;
    const double now = engine_.time().time;
    if (stuckFor_ > 1.5f) {
        // Backing out did not free it last time: it sits hung on something, so hop off.
        if (now - backedOutAt_ < 4.0 && grounded) Key("<Keyboard>/space", true);
        reverseFor_ = 1.5f;
        stuckFor_ = 0.0f;
        backedOutAt_ = now;
    }
    if (reverseFor_ > 0.0f) {
        reverseFor_ -= dt;
        Key("<Keyboard>/w", false);
        Key("<Keyboard>/s", true);
        Key("<Keyboard>/a", steer_ > 0.0f);
        Key("<Keyboard>/d", steer_ < 0.0f);
        return;
    }

    // A handbrake turn asked for: full lock the way the road bends, the throttle held.
    const bool drifting = grounded && std::any_of(driftAt_.begin(), driftAt_.end(), [&](double t) {
                              return now >= t && now < t + kDriftSeconds;
                          });
    Key("<Keyboard>/leftShift", drifting);
    if (drifting) {
        const float bend = RoadX(pos.z + 20.0f) - RoadX(pos.z);
        steer_ = bend < 0.0f ? -1.0f : 1.0f;
        Key("<Keyboard>/w", true);
    }

    Key("<Keyboard>/a", steer_ < 0.0f);
    Key("<Keyboard>/d", steer_ > 0.0f);
    if (drifting) return;

    const float target = TargetSpeed(pos.z);
    // No air push over a jump: it would carry the car past the landing.
    const Piece* under = PieceAt(pos.z);
    const bool overJump = under && StartsWith(under->kind, "Jump");
    // Nor unless the car points down the road: off a waypoint path it may fly turned aside.
    const float roadYaw = std::atan2(RoadX(pos.z + 10.0f) - RoadX(pos.z), 10.0f) * kRad2Deg;
    const bool alongRoad =
        std::fabs(WrapDegrees(std::atan2(fwd.x, fwd.z) * kRad2Deg - roadYaw)) < kAirPushAim;
    const bool go =
        grounded ? speed < target : speed < target && v.y > -2.0f && !overJump && alongRoad;
    Key("<Keyboard>/w", go);
    Key("<Keyboard>/s", grounded && speed > target + kBrakeAbove);

    // Where the road ahead falls away (a gap after a kicker) and the car is too slow to fly
    // across on its own, take off with a jump.
    if (grounded && speed > 15.0f && speed < 45.0f && std::fabs(pos.x - RoadX(pos.z)) < 4.0f) {
        Vector3 probe = pos + fwd * 5.0f + Vector3(0, 2, 0);
        const bool probeOnRoad = std::fabs(probe.x - RoadX(probe.z)) < 4.0f;
        if (probeOnRoad && !GroundAhead(probe)) Key("<Keyboard>/space", true);
    }
}

std::string TestDriver::Describe() const {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << "t=" << engine_.time().time;
    if (!car_) return out.str() + " no car";
    Vector3 p = car_->transform().position();
    const Piece* piece = PieceAt(p.z);
    out << " pos=(" << p.x << ", " << p.y << ", " << p.z << ") road x=" << RoadX(p.z)
        << " piece=" << (piece ? piece->kind + "@" + std::to_string(int(piece->z)) : "none")
        << " speed=" << glm::length(body_->velocity()) * 3.6f
        << " slide=" << car_->transform().InverseTransformDirection(body_->velocity()).x
        << (controller_->isTractionLocked() ? " handbrake" : "")
        << " up=" << car_->transform().up().y << (helper_->isGround ? " ground" : " air")
        << (helper_->status == Status::waypoints ? " autopilot" : "") << " keys=";
    for (const std::string& k : held_) out << k.substr(k.find('/') + 1) << ",";
    out << " resets=" << resets_;
    return out.str();
}

std::string DriveResult::Line() const {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << (won ? "won" : "lost") << " seconds=" << seconds << " coins=" << coins << "/" << placed
        << " resets=" << resets << " upside=" << upsideDown << "/" << upsideDownOutside
        << " hidden=" << hidden << "/" << hiddenAfterReset;
    return out.str();
}

DriveResult DriveLevel(const DriveOptions& options) {
    Settings settings;
    if (!options.dataDir.empty()) settings.Set("data-dir", options.dataDir);
    if (options.seed) settings.Set("seed", std::to_string(*options.seed));
    settings.Set("headless", options.window ? "0" : "1");
    if (!options.script.empty()) settings.Set("script", options.script);
    auto engine = test::MakeEngine(settings);
    auto* prefs = engine->System<PlayerPrefs>();
    prefs->SetInt("Level", options.level);
    prefs->SetInt("Car", options.car);

    DriveResult result;
    if (!engine->LoadSceneNow(1)) {
        result.error = "scene 1 did not load";
        for (const Log::Line& line : engine->log().Lines())
            if (line.level == Log::Level::Error) result.error += "\n" + line.text;
        return result;
    }
    TestDriver driver(*engine);
    driver.Human(options.human);
    for (double t : options.driftAt) driver.DriftAt(t);
    const double limit = (options.level <= 150 ? options.level * 10.0 + 70.0 : 1570.0) + 10.0;
    auto last = std::chrono::steady_clock::now();
    double nextTrace = 0.0;
    double endedAt = -1.0;
    while (!engine->QuitRequested()) {
        if (endedAt < 0.0 && (driver.finished() || engine->time().time >= limit))
            endedAt = engine->time().time;
        if (endedAt >= 0.0 && engine->time().time >= endedAt + options.lingerSeconds) break;
        driver.Step();
        // In a window the clock is the real one, as in the game; headless it is fixed.
        float dt = options.frameTime;
        if (options.window) {
            auto now = std::chrono::steady_clock::now();
            if (engine->time().frameCount > 0)
                dt = std::min(std::chrono::duration<float>(now - last).count(), 0.1f);
            last = now;
        }
        engine->RunFrame(dt);
        if (options.trace && engine->time().time >= nextTrace) {
            options.trace(driver.Describe());
            nextTrace += options.traceEvery;
        }
    }
    result.seconds = endedAt >= 0.0 ? endedAt : engine->time().time;
    result.won = driver.won();
    result.coins = driver.coins();
    result.placed = result.coins;
    for (const char* tag : {"Coin", "WCoin"})
        for (GameObject* coin : engine->FindGameObjectsWithTag(tag))
            result.placed += !coin->IsDestroying();
    result.resets = driver.resets();
    result.upsideDown = driver.upsideDownFrames();
    result.upsideDownOutside = driver.upsideDownOutsideFrames();
    result.hidden = driver.hiddenFrames();
    result.hiddenAfterReset = driver.hiddenAfterResetFrames();
    // Where the coins left behind lie, to see which pieces the driver misses them on.
    if (options.trace)
        for (const char* tag : {"Coin", "WCoin"})
            for (GameObject* coin : engine->FindGameObjectsWithTag(tag)) {
                if (coin->IsDestroying()) continue;
                const Vector3 p = coin->transform().position();
                const TestDriver::Piece* piece = driver.PieceAt(p.z);
                std::ostringstream line;
                line.setf(std::ios::fixed);
                line.precision(1);
                line << "left " << tag << " at (" << p.x << ", " << p.y << ", " << p.z << ") piece="
                     << (piece ? piece->kind + "@" + std::to_string(int(piece->z)) : "none")
                     << " off=" << p.x - driver.RoadX(p.z);
                options.trace(line.str());
            }
    return result;
}

}  // namespace rh
