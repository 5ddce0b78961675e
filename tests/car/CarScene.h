#pragma once
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Settings.h"

namespace rh {
class CarHelper;
class GameManager;
class MyCarController;
class Rigidbody;
class ScoreManager;
class ScriptedInput;
class WheelCollider;
}  // namespace rh

namespace rh::test {

// A stand-in for the level: a flat floor (top at y = 0, layer 0), the level score, the flip
// button and the jump and flip sounds, and a level session that spawns the saved car from the
// game's own "Cars" templates at (0, 3, 0); the road end is set far so the helper's track test
// leaves the car alone.
class CarScene {
public:
    explicit CarScene(int car = 0, Settings settings = {});
    ~CarScene();

    Engine& engine() { return *engine_; }
    ScriptedInput& input();
    GameManager& session() { return *session_; }
    ScoreManager& score() { return *score_; }
    GameObject& car();
    MyCarController& controller();
    CarHelper& helper();
    Rigidbody& body();
    WheelCollider& wheel(int i);  // front-left, front-right, rear-left, rear-right

    void Run(int frames, float dt = kFrame);
    void RunSeconds(float seconds, float dt = kFrame);
    // Lets the dropped car come to rest on its wheels.
    void Settle();
    float ForwardSpeed();
    // Puts the controller in (or out of) a sideways slide and a handbrake drift, as its own
    // operations would, to test what follows from them.
    static void SetGrip(MyCarController& c, bool sliding, bool tractionLocked);

    static constexpr float kFrame = 1.0f / 60.0f;

private:
    std::unique_ptr<Engine> engine_;
    GameManager* session_ = nullptr;
    ScoreManager* score_ = nullptr;
};

}  // namespace rh::test
