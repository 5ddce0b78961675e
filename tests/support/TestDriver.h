#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace rh {

class CarHelper;
class Engine;
class GameManager;
class GameObject;
class MyCarController;
class OnlineEventManager;
class Rigidbody;
class ScoreManager;

// Plays the offline level like a player would, through the scripted keyboard: keeps to the
// middle of the road ahead (where a fan's gust does not reach) unless a coin ahead is worth a
// swerve, holds a speed that suits the piece it is on, jumps where the road ahead falls away, turns
// itself straight in the air, flips back onto its wheels, backs out when stuck, and leaves the
// resets and waypoint paths to the car helper; on request it throws in a handbrake turn. Call
// Step() before every frame.
// In the online match it drives this device's own car from the race's start, and the match's
// result, coins and resets come from the match's event hub.
class TestDriver {
public:
    explicit TestDriver(Engine& engine);
    ~TestDriver();

    void Step();
    // At game time `t`, a handbrake turn the way the road bends (for a while under a second).
    void DriftAt(double t) { driftAt_.push_back(t); }
    // Stand still (but keep following the match) while on.
    void Park(bool on) { parked_ = on; }
    // Drive as a person at the keys does: see only the road 25 ahead and the speed read-out,
    // decide every 0.2 s, press only keys (see HumanDrive).
    void Human(bool on) { human_ = on; }
    // The level has ended (won or lost).
    bool finished() const;
    bool won() const;
    int resets() const { return resets_; }
    // Frames the car spent on its roof (up pointing below the horizon), and those of them
    // outside a waypoint path, a jump piece or a circle's loop.
    int upsideDownFrames() const { return upsideDownFrames_; }
    int upsideDownOutsideFrames() const { return upsideDownOutside_; }
    // Frames in which something stood between the chase camera and the car (a ray from one to
    // the other), and those of them within a second after a reset.
    int hiddenFrames() const { return hiddenFrames_; }
    int hiddenAfterResetFrames() const { return hiddenAfterReset_; }
    // One line on where the car is and what the driver does, for following a run.
    std::string Describe() const;
    int coins() const;

    struct Piece {
        float x, z;      // placement
        float from, to;  // the stretch of road along Z it covers
        float shiftX;    // sideways step of a two-sided piece (0 for the others)
        std::string kind;
    };
    // The road's middle at `z`, as the pieces lie.
    float RoadX(float z) const;
    const std::vector<Piece>& pieces() const { return pieces_; }
    // The piece covering `z` (the last one past the road's end).
    const Piece* PieceAt(float z) const;

private:
    bool Attach();
    bool AttachOnline();
    void ReadRoad();
    float LaneAt(const Vector3& q) const;
    float CoinAim(const Vector3& c) const;
    float TargetSpeed(float z) const;
    float PieceSpeed(const Piece& p) const;
    void Drive(float dt);
    void HumanDrive(float dt);
    void Watch();
    bool CameraSeesCar() const;
    float HudSpeed() const;
    float HumanSpeedFor(const Piece& p) const;
    void Key(const char* path, bool down);
    void ReleaseAll();
    bool GroundAhead(const Vector3& from) const;
    void LookForCoins();
    const Vector3* CoinToTake(const Vector3& pos) const;
    bool LaneLeadsTo(const Vector3& pos, const Vector3& coin) const;

    Engine& engine_;
    Ref<GameManager> session_;
    Ref<ScoreManager> score_;
    Ref<GameObject> car_;
    Ref<CarHelper> helper_;
    Ref<MyCarController> controller_;
    Ref<Rigidbody> body_;
    Ref<OnlineEventManager> hub_;
    bool parked_ = false;
    bool online_ = false;
    bool raceStarted_ = false;
    int result_ = 0;  // the match's first result: 1 won, 2 lost
    int onlineCoins_ = 0;
    std::vector<Piece> pieces_;
    struct Gust {
        float x, z;
    };
    std::vector<Gust> gusts_;
    std::vector<Vector3> coins_;  // the volumes' middles of the coins left on the road
    double nextCoinLook_ = 0.0;
    std::vector<std::string> held_;
    std::vector<double> driftAt_;
    int resets_ = 0;
    float stuckFor_ = 0.0f;
    float reverseFor_ = 0.0f;
    double backedOutAt_ = -100.0;
    float upsideDownFor_ = 0.0f;
    float steer_ = 0.0f;  // -1, 0, 1 as held
    bool human_ = false;
    float decideIn_ = 0.0f;  // the human player's next look
    float tapFor_ = 0.0f;    // a steering tap it let go of before the next look
    int upsideDownFrames_ = 0, upsideDownOutside_ = 0;
    int hiddenFrames_ = 0, hiddenAfterReset_ = 0;
    int64_t resetFrame_ = -1000;
};

// One run of a level with the test driver on a fresh data folder.
struct DriveOptions {
    int level = 0;
    int car = 0;
    std::optional<uint32_t> seed;
    bool window = false;
    float frameTime = 1.0f / 60.0f;
    std::string dataDir;          // empty: a scratch folder
    std::string script;           // timed steps for the engine's script player (screenshots...)
    double lingerSeconds = 0.0;   // frames to run on after the level has ended
    std::vector<double> driftAt;  // game times of handbrake turns (see TestDriver::DriftAt)
    bool human = false;           // the human-like player (TestDriver::Human)
    // Called about every `traceEvery` game seconds with TestDriver::Describe().
    std::function<void(const std::string&)> trace;
    double traceEvery = 1.0;
};
struct DriveResult {
    bool won = false;
    double seconds = 0.0;  // game time from the level's start to its end
    int coins = 0;         // taken
    int placed = 0;        // left on the road by the pieces (taken or not)
    int resets = 0;
    int upsideDown = 0, upsideDownOutside = 0;  // frames (TestDriver::upsideDownFrames)
    int hidden = 0, hiddenAfterReset = 0;       // frames (TestDriver::hiddenFrames)
    std::string error;  // why the level could not be played, when it could not
    // "won|lost seconds=<game seconds> coins=<taken>/<placed> resets=<n> upside=<frames>/
    // <outside jumps and loops> hidden=<frames>/<after resets>"
    std::string Line() const;
};
DriveResult DriveLevel(const DriveOptions& options);

}  // namespace rh
