/*
 * Checks when the two online cameras begin to follow the local car and where they settle. The rig
 * builds a hub, a car and both cameras; a test hands the car over through setPlayer, raises
 * startGame, then steps frames and compares positions. Following needs both events, and the race
 * camera also needs the two marker objects under the car. The race camera is measured in the car's
 * own space because it turns with the car, the chase camera in world space because it does not.
 */
#include <gtest/gtest.h>

#include "online/OnlineCameraFollow.h"
#include "online/OnlineCameraFollowRace.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineRaceCameraPos.h"
#include "online/OnlineRaceLookAtPoint.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

constexpr float kStep = 0.02f;  // one physics step per frame

// A hub, a bare car with (optionally) both markers, and one camera of each kind.
struct CameraRig {
    explicit CameraRig(bool markers = true) {
        engine = test::MakeEngine();
        hub = engine->CreateGameObject("Hub")->AddComponent<OnlineEventManager>();
        car = engine->CreateGameObject("Car");
        car->transform().SetPosition({5, 1, 20});
        // The markers hang under a Body child, not directly under the car, so the race camera has
        // to search deeper than the first level to find them.
        if (markers) {
            GameObject* body = engine->CreateGameObject("Body", car);
            GameObject* seat = engine->CreateGameObject("Camera Pos", body);
            seat->transform().SetLocalPosition({0, 3, -8});
            seat->AddComponent<OnlineRaceCameraPos>();
            GameObject* look = engine->CreateGameObject("Look At", body);
            look->transform().SetLocalPosition({0, 1, 3});
            look->AddComponent<OnlineRaceLookAtPoint>();
        }
        GameObject* chaseCam = engine->CreateGameObject("Chase Camera");
        // Both cameras start well away from the places they should settle at, so a camera that
        // does not move cannot pass for one that followed.
        chaseCam->transform().SetPosition({-10, 12, 0});
        chase = chaseCam->AddComponent<OnlineCameraFollow>();
        chase->offsetY = 4.0f;
        chase->offsetZ = 10.0f;
        GameObject* raceCam = engine->CreateGameObject("Race Camera");
        raceCam->transform().SetPosition({10, 12, 0});
        race = raceCam->AddComponent<OnlineCameraFollowRace>();
        // One frame runs after all the components are in place and before a test raises anything
        // on the hub.
        Run(1);
    }
    void Run(int frames) { test::RunFrames(*engine, frames, kStep); }
    Transform& ChaseCam() { return chase->transform(); }
    Transform& RaceCam() { return race->transform(); }

    // The engine owns what the raw pointers below refer to, so they are good for as long as the
    // rig lives and no longer.
    std::unique_ptr<Engine> engine;
    OnlineEventManager* hub = nullptr;
    GameObject* car = nullptr;
    OnlineCameraFollow* chase = nullptr;
    OnlineCameraFollowRace* race = nullptr;
};

TEST(OnlineCameras, NeitherMovesBeforeTheRaceStartsNorWithoutALocalCar) {
    struct Case {
        const char* what;
        bool setPlayer, startGame;
    } cases[] = {{"car known, race not started", true, false},
                 {"race started, no car", false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CameraRig rig;
        if (k.setPlayer) rig.hub->setPlayer.Invoke(&rig.car->transform());
        if (k.startGame) rig.hub->startGame.Invoke();
        // The places are taken after the event was raised, then 60 frames of 0.02 s, or 1.2
        // seconds, are run; a camera that had begun to follow would drift off in that time.
        const Vector3 chaseAt = rig.ChaseCam().position(), raceAt = rig.RaceCam().position();
        rig.Run(60);
        EXPECT_EQ(rig.ChaseCam().position(), chaseAt);
        EXPECT_EQ(rig.RaceCam().position(), raceAt);
        EXPECT_FALSE(rig.chase->isStarted);
        EXPECT_FALSE(rig.race->isStarted);
    }
}

TEST(OnlineCameras, TheRaceCameraTurnsWithTheCarTheChaseCameraStaysOnMinusZ) {
    CameraRig rig;
    rig.hub->setPlayer.Invoke(&rig.car->transform());
    rig.hub->startGame.Invoke();
    ASSERT_TRUE(rig.chase->isStarted);
    ASSERT_TRUE(rig.race->isStarted);
    // The offset is built from the rig's settings: offsetY 4 goes up, and offsetZ 10 is negated to
    // lie behind the car, giving (0, 4, -10).
    EXPECT_EQ(rig.chase->absoluteInitCameraPosition, Vector3(0, 4, -10));
    // 400 frames are 8 seconds, enough for the smoothed motion to come within the tolerances
    // below.
    rig.Run(400);
    Transform& car = rig.car->transform();
    // In the car's space the expected place is the seat marker's own local position, (0, 3, -8),
    // because Body adds no offset.
    const Vector3 before = car.InverseTransformPoint(rig.RaceCam().position());
    EXPECT_NEAR(glm::distance(before, Vector3(0, 3, -8)), 0.0f, 1e-3f);

    car.SetRotation(EulerDegrees(0, 90, 0));  // now heading +X
    // The car stays at (5, 1, 20) and now faces +X, so the seat moves round to (-3, 4, 20), while
    // the chase camera still belongs at (5, 5, 10).
    rig.Run(400);
    const Vector3 after = car.InverseTransformPoint(rig.RaceCam().position());
    EXPECT_NEAR(glm::distance(after, before), 0.0f, 1e-3f);
    // Looking straight at the marker ahead of the car.
    const Vector3 toLook =
        glm::normalize(car.TransformPoint(Vector3(0, 1, 3)) - rig.RaceCam().position());
    // A dot product above 0.9999 allows the view to be off by about 0.8 degrees at most.
    EXPECT_GT(glm::dot(rig.RaceCam().forward(), toLook), 0.9999f);
    // The chase camera keeps its world offset behind the car along -Z.
    EXPECT_NEAR(glm::distance(rig.ChaseCam().position(), car.position() + Vector3(0, 4, -10)), 0.0f,
                1e-2f);
}

TEST(OnlineCameras, ACarWithoutBothMarkersLeavesTheRaceCameraIdle) {
    // With false the car gets neither marker; the car and both hub events are otherwise the same
    // as in the test above.
    CameraRig rig(false);
    rig.hub->setPlayer.Invoke(&rig.car->transform());
    rig.hub->startGame.Invoke();
    const Vector3 raceAt = rig.RaceCam().position();
    rig.Run(30);
    EXPECT_FALSE(rig.race->isStarted);
    EXPECT_EQ(rig.RaceCam().position(), raceAt);
    EXPECT_TRUE(rig.chase->isStarted);  // the chase camera needs no markers
}

}  // namespace
}  // namespace rh
