/*
 * Tests the copy of a car that another device shows. Two devices share a match; a car spawned on
 * one appears on the other as a mirror, and r.Frame steps them until updates have crossed. The
 * mirror has to ignore its device's keys, triggers, hub results and track limits, and take
 * position, paint, wheel angles and drift effects from the owner. Messages about a car from a
 * player who does not own it, or with values out of range, must change nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "online/OnlineCarHelper.h"
#include "online/OnlineCarView.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineMyCarController.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "tests/support/OnlineCarRig.h"

namespace rh {
namespace {

using onlinecar::BodyOf;
using onlinecar::ControllerOf;
using onlinecar::HelperOf;
using onlinecar::MatchDevice;
using onlinecar::TwoDevices;

ScriptedInput& Input(MatchDevice& d) {
    return d.engine->System<InputSystem>()->scripted();
}

// The paint is read from the renderer on the car's first child, which therefore has to exist. A
// missing material gives the text "none", so waiting code can compare names without a null check.
std::string PaintOf(GameObject& car) {
    const Material* m =
        car.transform().GetChild(0)->gameObject().GetComponent<MeshRenderer>()->material;
    return m ? m->name : "none";
}

// The yaw of a wheel mesh against its car, from where its axle points.
float MeshSteer(GameObject& car, GameObject& mesh) {
    // Bringing the axle into the car's space removes the car's own heading. Rolling turns the
    // wheel about this very axle and leaves it alone, so only steering shows: straight ahead gives
    // (1, 0, 0) and 0 degrees, a 30 degree turn gives about (0.87, 0, -0.5) and 30.
    const Vector3 axle =
        glm::inverse(car.transform().rotation()) * (mesh.transform().rotation() * Vector3(1, 0, 0));
    return std::atan2(-axle.z, axle.x) * kRad2Deg;
}

TEST(OnlineMirror, AMirrorIgnoresInputTriggersResetsAndTheHub) {
    TwoDevices r;
    GameObject* mine = r.a.SpawnCar(1, {0, 1, 0});
    ASSERT_NE(mine, nullptr);
    GameObject* mirror = r.CopyOn(r.b, *mine);
    ASSERT_NE(mirror, nullptr);
    for (int i = 0; i < 90; ++i) r.Frame();

    int scores = 0, fixes = 0;
    r.b.hub->AddScoreEvent.AddListener([&] { ++scores; });
    r.b.hub->FixRotEvent.AddListener([&] { ++fixes; });
    OnlineMyCarController& c = ControllerOf(*mirror);
    OnlineCarHelper& h = HelperOf(*mirror);
    EXPECT_EQ(h.control, nullptr);  // a mirror has no controls of its own

    // The key is pressed on the device that shows the mirror, not on the owner's, so any throttle
    // or movement would come from local input.
    Input(r.b).Press("<Keyboard>/w");
    for (int i = 0; i < 60; ++i) r.Frame();
    EXPECT_EQ(c.throttleAxisValue(), 0.0f);
    EXPECT_LT(mirror->transform().position().z, 1.0f);

    r.b.hub->finishGame.Invoke(2);
    EXPECT_FALSE(c.lost());
    EXPECT_FALSE(h.isLose);

    GameObject* coin = r.b.engine->CreateGameObject("Coin");
    coin->tag = "Coin";
    coin->AddComponent<SphereCollider>()->SetTrigger(true);
    // The trigger is handed to the helper directly, so the missing score shows that the mirror
    // refused it and not that it failed to touch the coin.
    h.OnTriggerEnter(*coin->GetComponent<SphereCollider>());
    EXPECT_EQ(scores, 0);

    mirror->transform().SetPosition({0, -30, 0});  // off the track, on this device only
    // Only the mirror's device is stepped, so no frame of the owner comes between the move and the
    // check. At -30 a player's own car would be reset, since its limit is -20.
    r.b.Run(1);
    EXPECT_EQ(fixes, 0);

    // The owner drives, and the mirror follows it there.
    Input(r.a).Press("<Keyboard>/w");
    ASSERT_TRUE(r.FramesUntil([&] { return mirror->transform().position().z > 10.0f; }));
    EXPECT_GT(mine->transform().position().z, 10.0f);
}

TEST(OnlineMirror, EachCarWearsItsOwnersPaintOnEveryDevice) {
    TwoDevices r;
    r.a.engine->System<PlayerPrefs>()->SetInt("Material", 3);
    r.b.engine->System<PlayerPrefs>()->SetInt("Material", 6);
    GameObject* carA = r.a.SpawnCar(1, {-5, 1, 0});
    GameObject* carB = r.b.SpawnCar(2, {5, 1, 0});
    GameObject* carAOnB = r.CopyOn(r.b, *carA);
    GameObject* carBOnA = r.CopyOn(r.a, *carB);
    ASSERT_TRUE(carAOnB && carBOnA);
    // Both mirrors have to be repainted before the names are checked. The two preferences differ,
    // 3 and 6, so equal paint on the mirrors means that a change is still on its way.
    ASSERT_TRUE(r.FramesUntil([&] {
        return PaintOf(*carAOnB) != PaintOf(*carBOnA) && PaintOf(*carBOnA) == PaintOf(*carB);
    }));
    for (int i = 0; i < 20; ++i) r.Frame();
    EXPECT_EQ(PaintOf(*carA), "Paint 03 Green");
    EXPECT_EQ(PaintOf(*carAOnB), "Paint 03 Green");
    EXPECT_EQ(PaintOf(*carB), "Paint 06 Purple");
    EXPECT_EQ(PaintOf(*carBOnA), "Paint 06 Purple");

    // Nobody repaints a car they do not own.
    carAOnB->GetComponent<NetworkView>()->RPC("ChangeColor", NetTarget::All, {9});
    // The refusal is logged on the owner's device. Waiting for that line proves the request
    // arrived, so the unchanged paint below is not just a late message.
    ASSERT_TRUE(r.FramesUntil([&] { return onlinecar::LogHas(*r.a.engine, "does not own it"); }));
    for (int i = 0; i < 20; ++i) r.Frame();
    EXPECT_EQ(PaintOf(*carA), "Paint 03 Green");
    EXPECT_EQ(PaintOf(*carAOnB), "Paint 03 Green");
}

TEST(OnlineMirror, AMirrorsWheelsRollAndSteerAndItSmokesWhenTheOwnerDrifts) {
    TwoDevices r;
    GameObject* mine = r.a.SpawnCar(1, {0, 1, 0});
    GameObject* mirror = r.CopyOn(r.b, *mine);
    ASSERT_NE(mirror, nullptr);
    for (int i = 0; i < 90; ++i) r.Frame();
    OnlineMyCarController& owner = ControllerOf(*mine);
    OnlineMyCarController& copy = ControllerOf(*mirror);

    // Rolling: the mirror's rear wheel turns about its axle while the car drives.
    Input(r.a).Press("<Keyboard>/w");
    for (int i = 0; i < 120; ++i) r.Frame();
    // The rotation is compared over two frames while the car drives; more than one degree of
    // difference means that the wheel is turning and not merely carried along.
    const Quaternion rearBefore = copy.rearLeftMesh->transform().rotation();
    r.Frame();
    r.Frame();
    EXPECT_GT(AngleDegrees(rearBefore, copy.rearLeftMesh->transform().rotation()), 1.0f);

    // Steering: held right, the mirror's front wheels settle at the owner's angle.
    Input(r.a).Press("<Keyboard>/d");
    for (int i = 0; i < 45; ++i) r.Frame();
    const float steer = owner.frontLeftCollider->steerAngle();
    // Demands a real steering angle first; near zero, the comparisons below would also pass for a
    // mirror that does not steer at all.
    ASSERT_GT(steer, 20.0f);
    EXPECT_NEAR(MeshSteer(*mirror, *copy.frontLeftMesh), steer, 2.0f);
    EXPECT_NEAR(MeshSteer(*mirror, *copy.frontRightMesh), steer, 2.0f);
    // The rear wheels do not steer, so the same measurement must give about 0 there even while the
    // wheel rolls.
    EXPECT_NEAR(MeshSteer(*mirror, *copy.rearLeftMesh), 0.0f, 1.0f);

    // Drifting: smoke and skid marks show on the mirror too, and go when the owner's do.
    Input(r.a).Press("<Keyboard>/leftShift");
    // The flags stay set once they were true. The effects may come and go during the 120 frames
    // and reach the mirror later than the owner, so one look at the end could miss them.
    bool ownerSmoked = false, mirrorSmoked = false, mirrorSkidded = false;
    for (int i = 0; i < 120; ++i) {
        r.Frame();
        ownerSmoked |= owner.RLWParticleSystem->isPlaying();
        // Both rear wheels have to smoke in the same frame to count, and the skid marks below are
        // treated the same way.
        mirrorSmoked |= copy.RLWParticleSystem->isPlaying() && copy.RRWParticleSystem->isPlaying();
        mirrorSkidded |= copy.RLWTireSkid->emitting && copy.RRWTireSkid->emitting;
    }
    ASSERT_TRUE(ownerSmoked);
    EXPECT_TRUE(mirrorSmoked);
    EXPECT_TRUE(mirrorSkidded);

    Input(r.a).ReleaseAll();
    Input(r.a).Press("<Keyboard>/s");  // brake to a stop
    for (int i = 0; i < 120; ++i) r.Frame();
    Input(r.a).ReleaseAll();
    // A long stretch without any key lets the car come to rest and the end of the effects reach
    // the mirror.
    for (int i = 0; i < 240; ++i) r.Frame();
    EXPECT_FALSE(owner.RLWParticleSystem->isPlaying());
    EXPECT_FALSE(copy.RLWParticleSystem->isPlaying());
    EXPECT_FALSE(copy.RLWTireSkid->emitting);
    // Parked, its wheels stand on the road where the owner's do, not hanging below it.
    const Ref<GameObject> ownerWheels[] = {owner.frontLeftMesh, owner.rearRightMesh};
    // One front and one rear wheel from opposite sides are compared, each in its own car's space,
    // so a small difference in where the two cars stand does not count.
    const Ref<GameObject> copyWheels[] = {copy.frontLeftMesh, copy.rearRightMesh};
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(
            glm::distance(
                mine->transform().InverseTransformPoint(ownerWheels[i]->transform().position()),
                mirror->transform().InverseTransformPoint(copyWheels[i]->transform().position())),
            0.03f);

    // Parked, the owner sends nothing more.
    int calls = 0;
    // The counter is registered only now, after the car has come to rest, so updates from the
    // drive are not counted.
    mirror->GetComponent<NetworkView>()->RegisterRpc(
        "CarView", mirror->GetComponent<OnlineCarView>(), [&](const NetPayload&) { ++calls; });
    for (int i = 0; i < 120; ++i) r.Frame();
    EXPECT_EQ(calls, 0);
}

TEST(OnlineMirror, AViewUpdateFromAnyoneButTheDriverOrOutOfRangeIsDropped) {
    TwoDevices r;
    GameObject* mine = r.a.SpawnCar(1, {0, 1, 0});
    GameObject* mirror = r.CopyOn(r.b, *mine);
    ASSERT_NE(mirror, nullptr);
    // The car is not driven in this test, so the owner's regular updates do not get mixed up with
    // the hand-made ones.
    for (int i = 0; i < 30; ++i) r.Frame();
    auto* view = mine->GetComponent<NetworkView>();
    auto* shown = mirror->GetComponent<OnlineCarView>();
    struct Case {
        // The valid case has to come first: it sets the effects to 3, which the rejected ones
        // would visibly change to 0 or 4. The rejected rows break one limit at a time, the
        // steering to either side or the effects.
        int steer, effects;
        bool taken;
    } cases[] = {{150, 3, true}, {901, 0, false}, {-901, 0, false}, {100, 4, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.steer << " " << k.effects);
        const int before = shown->shownEffects();
        view->RPC("CarView", NetTarget::Others, {k.steer, k.effects});
        // The frames carry the message across; without them a rejected value would look the same
        // as one not yet delivered.
        for (int i = 0; i < 30; ++i) r.Frame();
        EXPECT_EQ(shown->shownEffects(), k.taken ? k.effects : before);
    }
    // From the other player, through its own copy of the car.
    mirror->GetComponent<NetworkView>()->RPC("CarView", NetTarget::All, {0, 0});
    for (int i = 0; i < 30; ++i) r.Frame();
    // Still the 3 from the first case: the 0 sent through the mirror was dropped, and the log line
    // below shows that it arrived and was refused because of its sender.
    EXPECT_EQ(shown->shownEffects(), 3);
    EXPECT_TRUE(onlinecar::LogHas(*r.b.engine, "who does not drive it"));
}

}  // namespace
}  // namespace rh
