#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// A coin-like wheel and a box, each alone in front of a camera at the origin looking down +Z,
// gathered headless as a frame of the given height would.
struct DetailCase {
    const char* name;
    bool round;
    float distance;
    float scale;
    int height;
    bool coarse;  // expected: a coarser version than the full one
};

Mesh Wheel() {
    MeshPart p;
    p.shape = MeshShape::Cylinder;
    p.radius = 0.5f;
    p.height = 0.1f;
    p.segments = 32;
    MeshPart ring;
    ring.shape = MeshShape::Torus;
    ring.radius = 0.5f;
    ring.tube = 0.06f;
    ring.segments = 32;
    Mesh m = Mesh::Of(p);
    m.parts.push_back(ring);
    return m;
}

class MeshDetailTest : public ::testing::TestWithParam<DetailCase> {};

TEST_P(MeshDetailTest, SmallOnScreenGetsTheCoarserVersionWithinAPixel) {
    const DetailCase& c = GetParam();
    auto engine = test::MakeEngine();
    auto* render = engine->System<RenderSystem>();
    ASSERT_NE(render, nullptr);
    GameObject* cam = engine->CreateGameObject("Main Camera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 1000.0f;
    const Mesh mesh = c.round ? Wheel() : Mesh::Box({1, 1, 1});
    GameObject* go = engine->CreateGameObject("Item");
    go->transform().SetPosition({0, 0, c.distance});
    go->transform().SetLocalScale(Vector3(c.scale));
    go->AddComponent<MeshFilter>()->SetMesh(mesh);
    MeshRenderer* mr = go->AddComponent<MeshRenderer>();

    RenderScene scene;
    render->Gather(scene, c.height * 16 / 9, c.height);
    const RenderScene::Item* item = nullptr;
    for (const auto& i : scene.items)
        if (i.renderer == mr) item = &i;
    ASSERT_NE(item, nullptr);
    const MeshData& full = render->MeshFor(mesh);
    EXPECT_EQ(full.coarser != nullptr, c.round) << "a version of its own only when round";
    if (!c.coarse) {
        EXPECT_EQ(item->mesh, &full);
        return;
    }
    ASSERT_NE(item->mesh, &full);
    EXPECT_LT(item->mesh->triangleCount(), full.triangleCount());
    // One of the full mesh's own versions, no farther from it than a pixel on screen.
    const MeshData* link = &full;
    while (link->coarser && link->coarser != item->mesh) link = link->coarser;
    ASSERT_EQ(link->coarser, item->mesh);
    const float pixelsPerUnit =
        float(c.height) / (2.0f * std::tan(camera->fieldOfView * 0.5f * kDeg2Rad));
    const float nearest = c.distance - glm::length(full.boundsMax) * c.scale;
    EXPECT_LE(link->coarserError * c.scale * pixelsPerUnit / nearest, RenderSystem::kDetailPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MeshDetailTest,
    ::testing::Values(DetailCase{"NearRoundFull", true, 4.0f, 1.0f, 720, false},
                      DetailCase{"FarRoundCoarse", true, 150.0f, 1.0f, 720, true},
                      DetailCase{"HugeFarRoundFull", true, 150.0f, 60.0f, 720, false},
                      DetailCase{"FarRoundInATallCaptureFull", true, 150.0f, 1.0f, 720 * 16, false},
                      DetailCase{"FarBoxOneVersion", false, 150.0f, 1.0f, 720, false},
                      DetailCase{"NearBoxOneVersion", false, 4.0f, 1.0f, 720, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The thinned description keeps boxes, wedges and planes as they were and halves round parts,
// never below the floor; a mesh with nothing left to thin has no coarser version.
TEST(MeshDetail, CoarserThinsOnlyRoundPartsDownToTheFloor) {
    Mesh m = Wheel();
    m.parts.push_back({MeshShape::Box});
    m.parts.push_back({MeshShape::Plane});
    Mesh coarse;
    float error = -1.0f;
    ASSERT_TRUE(MeshBuilder::Coarser(m, coarse, error));
    EXPECT_EQ(coarse.parts[0].segments, 16);
    EXPECT_EQ(coarse.parts[1].segments, 16);
    EXPECT_EQ(coarse.parts[2], m.parts[2]);
    EXPECT_EQ(coarse.parts[3], m.parts[3]);
    // A 16-gon of radius 0.56 strays by about 0.011 from its circle, the tube adds its own.
    EXPECT_GT(error, 0.56f * (1.0f - std::cos(kPi / 16.0f)));
    EXPECT_LT(error, 0.05f);

    MeshPart floor;
    floor.shape = MeshShape::Sphere;
    floor.segments = MeshBuilder::kMinSegments;
    Mesh untouched;
    EXPECT_FALSE(MeshBuilder::Coarser(Mesh::Of(floor), untouched, error));
    EXPECT_FALSE(MeshBuilder::Coarser(Mesh::Box({1, 2, 3}), untouched, error));
    EXPECT_TRUE(untouched.empty());
}

// Colliders take the mesh as described: the thinned versions are the renderer's alone.
TEST(MeshDetail, CollidersKeepTheFullMesh) {
    auto engine = test::MakeEngine();
    auto* render = engine->System<RenderSystem>();
    ASSERT_NE(render, nullptr);
    GameObject* go = engine->CreateGameObject("Item");
    MeshFilter* f = go->AddComponent<MeshFilter>();
    f->SetMesh(Wheel());
    const MeshData& full = render->MeshFor(Wheel());
    ASSERT_NE(full.coarser, nullptr);
    EXPECT_EQ(f->Triangles().corners.size(), full.positions.size());
}

}  // namespace
}  // namespace rh
