// A reset gives the player a fair restart: still, upright, on road that holds still near where
// the car left it, seen from the chase camera's own place in the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/GameManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/TrailRenderer.h"
#include "tests/car/CarScene.h"
#include "track/MapObject.h"
#include "vehicle/CameraFollow.h"
#include "vehicle/CarHelper.h"

namespace rh {
namespace {

using test::CarScene;

const Quaternion kRest(1, 0, 0, 0);
const Vector3 kDropped(0, -25, 0);  // below the height test: the next frame resets

// Stored pieces raised over the scene's floor, so a car off their sides falls.
GameObject* PlacePiece(CarScene& s, const char* path, const Vector3& at) {
    const Template* t = s.engine().assets().Load<Template>(path);
    if (!t) throw std::runtime_error(std::string("no template ") + path);
    return s.engine().Instantiate(*t, at, kRest);
}

// A side-step's walls guide a car that does not steer at all, at 90 km/h, rather than throw
// it: it stays on the piece's road (or the next piece's), never rises over a wall, and ends on
// its wheels (the old plaza's end walls, met square on, threw it out of sight).
TEST(SideStep, ItsWallsCatchACarThatKeepsStraightAt90) {
    for (const char* side : {"Left", "Right"}) {
        SCOPED_TRACE(side);
        CarScene s;
        s.Settle();
        const float y = 10.0f, step = std::string(side) == "Left" ? -21.0f : 21.0f;
        PlacePiece(s, "MapObject/Blue/Normal/Road Blue", {0, y, 50});
        const Template* t = s.engine().assets().Load<Template>(
            std::string("MapObject/Blue/TwoSides/") + side + " Blue");
        ASSERT_NE(t, nullptr);
        s.engine().Instantiate(*t, {0, y, 100}, EulerDegrees(0, 180, 0));
        PlacePiece(s, "MapObject/Blue/Normal/Road Blue", {step, y, 150});
        s.car().transform().SetPositionAndRotation({0, y + 0.8f, 60}, kRest);
        s.body().SetVelocity({0, 0, 25});
        s.input().Press("<Keyboard>/w");
        float highest = 0.0f;
        for (int i = 0; i < 240; ++i) {
            s.Run(1);
            highest = std::max(highest, s.car().transform().position().y);
        }
        const Vector3 at = s.car().transform().position();
        EXPECT_LT(highest, y + 2.5f) << "thrown up over a wall";
        EXPECT_GT(at.y, y - 0.5f) << "off the road at " << at.x << ", " << at.z;
        EXPECT_GT(s.car().transform().up().y, 0.8f);
    }
}

// Spun about any axis as it falls, a car put back keeps none of it: it stays upright where it
// was put (a kept spin of 109 deg/s tipped it onto its side within a second).
TEST(CarReset, ClearsTheSpinAndTheCarStaysUpright) {
    const Vector3 spins[] = {{0, 1.9f, 0}, {1.9f, 0, 0}, {0, 0, 1.9f}, {1.2f, 1.5f, -1.0f}};
    for (const Vector3& spin : spins) {
        SCOPED_TRACE(testing::Message() << spin.x << " " << spin.y << " " << spin.z);
        CarScene s;
        s.Settle();
        s.car().transform().SetPositionAndRotation(kDropped, EulerDegrees(30, 50, 70));
        s.body().SetVelocity({4, -9, 12});
        s.body().SetAngularVelocity(spin);
        s.Run(1);
        EXPECT_EQ(s.body().angularVelocity(), Vector3(0.0f));
        EXPECT_EQ(s.body().velocity(), Vector3(0.0f));
        EXPECT_EQ(s.car().transform().rotation(), kRest);
        float lowest = 1.0f;
        for (int i = 0; i < 120; ++i) {
            s.Run(1);
            lowest = std::min(lowest, s.car().transform().up().y);
        }
        EXPECT_GT(lowest, 0.95f) << "it tipped after its reset";
        EXPECT_LT(std::fabs(s.body().angularVelocity().y), 0.05f);
    }
}

// Off a balance board's side: the car comes back on the road before the board, not on the
// tipping board (a coin it took there is no place to come back to either), and stays there.
TEST(CarReset, FromABoardsEdgeTheCarComesBackOnSteadyRoad) {
    CarScene s;
    s.Settle();
    const float y = 10.0f;
    PlacePiece(s, "MapObject/Blue/Normal/Road Blue", {0, y, 50});
    GameObject* board = PlacePiece(s, "MapObject/Blue/Normal/Balance Blue", {0, y, 100});
    s.car().transform().SetPositionAndRotation({0, y + 1, 40}, kRest);
    s.body().SetVelocity({0, 0, 0});
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(1.0f);
    s.input().Release("<Keyboard>/w");
    ASSERT_GT(s.car().transform().position().y, y - 0.5f) << "the car drives on the road piece";

    // Onto the board's edge, where it takes a coin and tips the board.
    s.car().transform().SetPositionAndRotation({5.0f, y + 1, 100}, kRest);
    s.body().SetVelocity({0, 0, 0});
    GameObject* coin = s.engine().CreateGameObject("Coin", board);
    const Ref<GameObject> kept = coin;
    coin->tag = "Coin";
    coin->transform().SetPosition({5.0f, y + 1, 100});
    auto* volume = coin->AddComponent<SphereCollider>();
    volume->SetRadius(1.5f);
    volume->SetTrigger(true);
    s.RunSeconds(1.0f);
    ASSERT_FALSE(kept) << "the coin was not taken";

    s.car().transform().SetPosition(kDropped);
    s.Run(1);
    const Vector3 back = s.car().transform().position();
    EXPECT_GE(back.z, 25.0f);
    EXPECT_LE(back.z, 75.0f - 4.0f) << "put back on the board or at its edge, z " << back.z;
    EXPECT_LE(std::fabs(back.x), 3.0f) << "road on both sides of it";
    s.RunSeconds(3.0f);
    EXPECT_GT(s.car().transform().position().y, y - 0.5f) << "it fell again";
    EXPECT_GT(s.car().transform().up().y, 0.95f);
}

// In the frame of the reset the chase camera stands at its place behind the car with nothing
// between them, and the skid marks do not stretch across the jump.
TEST(CarReset, TheCameraIsBehindTheCarAndTheSkidMarksBreakInTheSameFrame) {
    CarScene s;
    GameObject* camera = s.engine().CreateGameObject("Main Camera");
    camera->transform().SetPosition({-30, 20, -60});
    auto* follow = camera->AddComponent<CameraFollow>();
    follow->offsetY = 4.0f;
    follow->offsetZ = 10.0f;
    s.Settle();
    ASSERT_TRUE(follow->isStarted);
    // A skid through a hard turn leaves its marks.
    s.input().Press("<Keyboard>/w");
    s.RunSeconds(2.0f);
    s.input().Press("<Keyboard>/d");
    s.input().Press("<Keyboard>/leftShift");
    s.RunSeconds(1.0f);
    s.input().ReleaseAll();
    auto trails = s.car().GetComponentsInChildren<TrailRenderer>();
    ASSERT_FALSE(trails.empty());
    int marks = 0;
    for (TrailRenderer* t : trails) marks += t->positionCount();
    ASSERT_GT(marks, 0) << "no skid marks to break";
    ASSERT_GT(glm::distance(s.car().transform().position(), s.helper().lastPos), 15.0f);
    for (TrailRenderer* t : trails) t->SetEmitting(true);  // still marking as it goes
    s.car().transform().SetPosition(kDropped);
    s.Run(1);

    const Vector3 car = s.car().transform().position();
    EXPECT_LT(glm::distance(camera->transform().position(), car + Vector3(0, 4, -10)), 0.2f);
    const Vector3 look = camera->transform().forward();
    EXPECT_GT(glm::dot(look, glm::normalize(car - camera->transform().position())), 0.99f);
    RaycastHit hit;
    const Vector3 from = camera->transform().position();
    EXPECT_FALSE(s.engine().System<PhysicsWorld>()->Raycast(
        from, glm::normalize(car - from), glm::distance(car, from), PhysicsWorld::AllLayers, hit,
        false, &s.body()))
        << "something stands between camera and car";
    s.Run(3);  // the marks go on from where the car is now
    for (TrailRenderer* t : trails)
        for (size_t i = 1; i < t->points().size(); ++i) {
            const auto& a = t->points()[i - 1];
            const auto& b = t->points()[i];
            if (a.stroke != b.stroke) continue;
            EXPECT_LT(glm::distance(a.position, b.position), 20.0f) << "a mark across the jump";
        }
}

}  // namespace
}  // namespace rh
