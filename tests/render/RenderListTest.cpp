#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/TrailRenderer.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// A frame takes the sun, particle systems and trails from the render system's lists: the
// first enabled light in creation order, and only enabled emitters, never one that is gone.
TEST(RenderLists, AFrameTakesWhatIsEnabledNowInCreationOrder) {
    auto e = test::MakeEngine();
    auto* render = e->System<RenderSystem>();
    ASSERT_NE(render, nullptr);
    Light* first = e->CreateGameObject("Sun")->AddComponent<Light>();
    Light* second = e->CreateGameObject("Other sun")->AddComponent<Light>();
    auto* smoke = e->CreateGameObject("Smoke")->AddComponent<ParticleSystem>();
    smoke->Emit(5);
    auto* trail = e->CreateGameObject("Trail")->AddComponent<TrailRenderer>();
    test::RunFrames(*e, 3, 0.05f);
    trail->transform().SetPosition({0, 0, 5});
    test::RunFrames(*e, 3, 0.05f);
    ASSERT_GT(trail->positionCount(), 0);

    auto frame = [&] {
        RenderScene s;
        render->Gather(s, 1280, 720);
        return s;
    };
    auto has = [](const auto& list, const auto* c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    RenderScene s = frame();
    EXPECT_EQ(s.light, first);
    EXPECT_TRUE(has(s.particles, smoke));
    EXPECT_TRUE(has(s.trails, trail));

    first->SetEnabled(false);
    smoke->gameObject().SetActive(false);
    trail->SetEnabled(false);
    s = frame();
    EXPECT_EQ(s.light, second);
    EXPECT_FALSE(has(s.particles, smoke));
    EXPECT_FALSE(has(s.trails, trail));

    first->SetEnabled(true);  // back in its place, ahead of the later one
    smoke->gameObject().SetActive(true);
    e->DestroyImmediate(&second->gameObject());
    e->DestroyImmediate(&trail->gameObject());
    s = frame();
    EXPECT_EQ(s.light, first);
    EXPECT_TRUE(has(s.particles, smoke));
    EXPECT_TRUE(s.trails.empty());
}

}  // namespace
}  // namespace rh
