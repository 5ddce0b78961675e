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
    // The level has ended (won or lost).
    bool finished() const;
    bool won() const;
    int resets() const { return resets_; }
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
    std::string error;  // why the level could not be played, when it could not
    // "won|lost seconds=<game seconds> coins=<taken>/<placed> resets=<n>"
    std::string Line() const;
};
DriveResult DriveLevel(const DriveOptions& options);

}  // namespace rh
