/*
 * Compares the car templates of the offline game with their online counterparts. For each offline
 * car it loads the online template of the matching number, instantiates both in one engine and
 * checks tag, name, network parts, camera markers and driving settings. No frame is run, so the
 * values compared are those the templates set, before any physics or script could change them.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/OnlineCarHelper.h"
#include "online/OnlineCarView.h"
#include "online/OnlineMyCarController.h"
#include "online/OnlineRaceCameraPos.h"
#include "online/OnlineRaceLookAtPoint.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/WheelCollider.h"
#include "tests/support/TestEngine.h"
#include "vehicle/CarHelper.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

// Every drivable car has its online twin at the same index, built from the same definition.
TEST(OnlineCarTemplates, EveryGarageCarRacesOnlineWithTheSameSettings) {
    auto engine = test::MakeEngine();
    const auto cars = engine->assets().List<Template>("Cars");
    // A lower bound on purpose: more cars may be added, but an empty or short list would let the
    // loop below pass without checking much.
    ASSERT_GE(cars.size(), 6u);
    EXPECT_EQ(engine->assets().List<Template>("Cars/Online").size(), cars.size());
    for (size_t i = 0; i < cars.size(); ++i) {
        // The list index counts from 0 and the online names from 1, so cars[0] is paired with
        // Cars/Online/1. The pairing rests on the order of the list, and the name check below
        // catches a shifted one.
        const std::string path = "Cars/Online/" + std::to_string(i + 1);
        SCOPED_TRACE(path);
        const Template* online = engine->assets().Load<Template>(path);
        const Template* offline = engine->assets().Load<Template>(cars[i]);
        // Both templates are dereferenced when instantiated, so a missing one has to end the test
        // here.
        ASSERT_NE(online, nullptr);
        ASSERT_NE(offline, nullptr);
        // The two stand 30 units apart, so they do not overlap.
        GameObject* car = engine->Instantiate(*online, {0, 50, 0}, Quaternion(1, 0, 0, 0));
        GameObject* twin = engine->Instantiate(*offline, {30, 50, 0}, Quaternion(1, 0, 0, 0));
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->tag, "Player");
        EXPECT_EQ(car->name, twin->name);
        EXPECT_NE(car->GetComponent<NetworkView>(), nullptr);
        EXPECT_NE(car->GetComponent<OnlineCarView>(), nullptr);
        EXPECT_NE(car->GetComponentInChildren<OnlineRaceCameraPos>(true), nullptr);
        EXPECT_NE(car->GetComponentInChildren<OnlineRaceLookAtPoint>(true), nullptr);
        // The online variants replace the offline classes; no offline one is left beside them.
        ASSERT_NE(car->GetComponent<OnlineMyCarController>(), nullptr);
        ASSERT_NE(car->GetComponent<OnlineCarHelper>(), nullptr);
        // The count goes by the offline type and has to find the online variant alone; an offline
        // controller left on the car would make it two.
        EXPECT_EQ(car->GetComponents<MyCarController>().size(), 1u);
        EXPECT_EQ(car->GetComponents<CarHelper>().size(), 1u);

        const auto& c = *car->GetComponent<OnlineMyCarController>();
        const auto& t = *twin->GetComponent<MyCarController>();
        // Exact comparison is right even for decimal settings: both values come from the same
        // definition and nothing is calculated from them in between.
        EXPECT_EQ(c.maxSpeed, t.maxSpeed);
        EXPECT_EQ(c.accelerationMultiplier, t.accelerationMultiplier);
        EXPECT_EQ(c.maxSteeringAngle, t.maxSteeringAngle);
        EXPECT_EQ(c.bodyMassCenter, t.bodyMassCenter);
        ASSERT_TRUE(c.frontLeftCollider);
        // The wheel reference must lead to a collider inside this very car. One still pointing
        // into the twin would have a different root.
        EXPECT_EQ(c.frontLeftCollider->transform().root(), &car->transform());
        const auto& h = *car->GetComponent<OnlineCarHelper>();
        const auto& th = *twin->GetComponent<CarHelper>();
        EXPECT_EQ(h.turboForce, th.turboForce);
        EXPECT_EQ(h.rayLength, th.rayLength);
        EXPECT_EQ(h.groundLayer, th.groundLayer);
    }
}

}  // namespace
}  // namespace rh
