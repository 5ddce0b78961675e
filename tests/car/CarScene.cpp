/*
 * Builds a small driving scene for tests and steps it frame by frame. The constructor makes the
 * engine and the objects around the car, then runs one frame, after which the session is expected
 * to hold the player. The accessors look the car up through the session on each call, and throw
 * while there is none. Time moves only through Run, which RunSeconds and Settle both end in.
 */
#include "tests/car/CarScene.h"

#include <gtest/gtest.h>

#include "game/GameManager.h"
#include "game/ScoreManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "tests/support/TestEngine.h"
#include "track/MapGenerator.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh::test {

CarScene::CarScene(int car, Settings settings) {
    engine_ = MakeEngine(settings);
    // Stored before the Game Manager is created, so the choice is in place when the session spawns
    // its car.
    engine_->System<PlayerPrefs>()->SetInt("Car", car);
    MapGenerator::mapPosZ = 100000.0f;
    GameObject* floor = engine_->CreateGameObject("Floor");
    floor->transform().SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(400.0f, 1.0f, 4000.0f));
    engine_->CreateGameObject("Flip Btn")->AddComponent<Button>();
    engine_->CreateGameObject("Jump SFX")->AddComponent<AudioSource>()->playOnAwake = false;
    engine_->CreateGameObject("Flip SFX")->AddComponent<AudioSource>()->playOnAwake = false;
    score_ = engine_->CreateGameObject("Score Manager")->AddComponent<ScoreManager>();
    session_ = engine_->CreateGameObject("Game Manager")->AddComponent<GameManager>();
    Run(1);
}

CarScene::~CarScene() = default;

ScriptedInput& CarScene::input() {
    return engine_->System<InputSystem>()->scripted();
}

GameObject& CarScene::car() {
    GameObject* p = session_->player();
    if (!p) throw std::runtime_error("the session spawned no car");
    return *p;
}
MyCarController& CarScene::controller() {
    return *car().GetComponent<MyCarController>();
}
CarHelper& CarScene::helper() {
    return *car().GetComponent<CarHelper>();
}
Rigidbody& CarScene::body() {
    return *car().GetComponent<Rigidbody>();
}

// The index must be 0 to 3, as it goes straight into the array.
WheelCollider& CarScene::wheel(int i) {
    MyCarController& c = controller();
    WheelCollider* w[] = {c.frontLeftCollider.get(), c.frontRightCollider.get(),
                          c.rearLeftCollider.get(), c.rearRightCollider.get()};
    return *w[i];
}

void CarScene::Run(int frames, float dt) {
    RunFrames(*engine_, frames, dt);
}

// Adding 0.5 rounds to the nearest whole frame: 2 seconds at 1/60 gives 120 even if the division
// lands just below.
void CarScene::RunSeconds(float seconds, float dt) {
    Run(static_cast<int>(seconds / dt + 0.5f), dt);
}

void CarScene::Settle() {
    RunSeconds(2.0f);
}

// Signed: negative while rolling backwards, and near zero in a pure sideways slide.
float CarScene::ForwardSpeed() {
    return glm::dot(body().velocity(), car().transform().forward());
}

void CarScene::SetGrip(MyCarController& c, bool sliding, bool tractionLocked) {
    c.modes_.Set(CarModes::Mode::Sliding, sliding);
    c.modes_.Set(CarModes::Mode::TractionLocked, tractionLocked);
}

}  // namespace rh::test
