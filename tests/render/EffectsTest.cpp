#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "platform/core/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

TEST(ParticleEffects, PlayStopAndPresets) {
    auto e = test::MakeEngine();
    auto* smoke = e->CreateGameObject("RL Smoke")->AddComponent<ParticleSystem>();
    smoke->ApplyPreset("smoke");
    EXPECT_TRUE(smoke->isPlaying());  // plays on awake
    smoke->Stop();
    smoke->Clear();
    EXPECT_FALSE(smoke->isPlaying());
    test::RunFrames(*e, 10, 0.05f);
    EXPECT_EQ(smoke->particleCount(), 0);
    smoke->Play();
    test::RunFrames(*e, 10, 0.05f);  // 30 a second for half a second
    EXPECT_NEAR(smoke->particleCount(), 15, 1);
    float firstY = smoke->particles().front().position.y;
    EXPECT_GT(firstY, 0.1f);  // smoke rises
    smoke->Stop();
    EXPECT_FALSE(smoke->isPlaying());
    test::RunFrames(*e, 40, 0.05f);  // no emission; live particles die out
    EXPECT_EQ(smoke->particleCount(), 0);

    // Particles stay where they were born while the emitter moves on.
    smoke->Play();
    test::RunFrames(*e, 2, 0.05f);
    smoke->transform().SetPosition({100, 0, 0});
    ASSERT_GT(smoke->particleCount(), 0);
    EXPECT_LT(smoke->particles().front().position.x, 10.0f);

    // A one-shot burst ends by itself once its particles are gone.
    auto* dust = e->CreateGameObject("Dust")->AddComponent<ParticleSystem>();
    dust->playOnAwake = false;
    dust->ApplyPreset("dust");
    dust->Stop();
    EXPECT_EQ(dust->particleCount(), 0);
    dust->Play();
    EXPECT_EQ(dust->particleCount(), 25);
    EXPECT_TRUE(dust->isPlaying());
    test::RunFrames(*e, 30, 0.05f);
    EXPECT_FALSE(dust->isPlaying());

    // Confetti picks its colours from the palette; a field the data set keeps its value.
    auto* confetti = e->CreateGameObject("Confetti")->AddComponent<ParticleSystem>();
    confetti->Stop();
    confetti->burst = 40;
    confetti->ApplyPreset("confetti");
    confetti->Play();
    EXPECT_EQ(confetti->particleCount(), 40);
    std::set<std::tuple<float, float, float>> colours;
    for (auto& p : confetti->particles()) colours.insert({p.color.r, p.color.g, p.color.b});
    EXPECT_GT(colours.size(), 2u);
    for (auto& c : colours) {
        bool inPalette = false;
        for (const Color& pc : confetti->palette)
            inPalette |= std::get<0>(c) == pc.r && std::get<1>(c) == pc.g && std::get<2>(c) == pc.b;
        EXPECT_TRUE(inPalette);
    }
    confetti->ApplyPreset("sparkles");
    EXPECT_EQ(
        e->log().Count(
            "ParticleSystem on Confetti: unknown preset \"sparkles\" (confetti, dust, smoke)"),
        1);
}

TEST(TrailEffects, SkidMarksStrokesAndFading) {
    auto e = test::MakeEngine();
    GameObject* wheel = e->CreateGameObject("RL Skid");
    auto* trail = wheel->AddComponent<TrailRenderer>();
    trail->time = 1.0f;
    trail->minVertexDistance = 0.5f;
    auto drive = [&](int frames, float step) {
        for (int i = 0; i < frames; ++i) {
            wheel->transform().Translate({0, 0, step}, Space::World);
            e->RunFrame(0.05f);
        }
    };
    drive(10, 0.25f);  // 2.5 m at a point every 0.5 m
    EXPECT_NEAR(trail->positionCount(), 6, 1);
    int stroke = trail->points().back().stroke;
    trail->SetEmitting(false);
    drive(4, 0.25f);
    int during = trail->positionCount();
    EXPECT_LE(during, 6);  // nothing added while off
    trail->SetEmitting(true);
    drive(4, 0.25f);
    EXPECT_NE(trail->points().back().stroke, stroke);  // a new stroke, not joined to the old
    EXPECT_GT(trail->AlphaOf(trail->points().back()), trail->AlphaOf(trail->points().front()));
    trail->SetEmitting(false);
    drive(25, 0.0f);  // a second and a quarter later every point has faded
    EXPECT_EQ(trail->positionCount(), 0);
}

}  // namespace
}  // namespace rh
