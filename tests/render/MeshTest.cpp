/*
 * Builds meshes from part descriptions and checks their triangles against volumes and bounds
 * worked out by hand, then loads materials and meshes from files through an engine. The shape
 * tests need no engine: SignedVolume and NormalsFollowWinding read MeshBuilder's positions as a
 * triangle list, three vertices to a face. The file tests write into the engine's asset folder
 * before loading, and judge a rejected file by a null result and the log.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Volume by the divergence theorem: positive only when every face points outwards, and
// equal to the solid's volume only when the surface is closed.
float SignedVolume(const MeshData& m) {
    // Each triangle and the origin span a tetrahedron with a signed volume of the triple product
    // over 6. On a closed surface the parts outside the solid cancel, so the origin may lie
    // outside it, as with the moved box.
    double v = 0.0;
    // Not size() - 2, which would wrap round for an empty mesh; that gives 0 here.
    for (size_t i = 0; i + 2 < m.positions.size(); i += 3)
        v += glm::dot(m.positions[i], glm::cross(m.positions[i + 1], m.positions[i + 2]));
    return float(v / 6.0);
}

// Every stored normal matches the winding of its triangle.
bool NormalsFollowWinding(const MeshData& m) {
    for (size_t i = 0; i + 2 < m.positions.size(); i += 3) {
        Vector3 n = glm::normalize(
            glm::cross(m.positions[i + 1] - m.positions[i], m.positions[i + 2] - m.positions[i]));
        if (glm::dot(n, m.normals[i]) < 0.999f) return false;
    }
    return true;
}

// The n-gon is n triangles with an apex angle of 2 pi / n. For r = 0.5 and n = 16 the area is
// about 0.765 against 0.785 for the circle, too far apart for the cylinder's tolerance of 1e-4.
float NGonArea(float r, int n) {
    return 0.5f * n * r * r * std::sin(2 * kPi / n);
}

TEST(MeshBuilderShapes, ClosedOutwardSolidsOfTheRightSize) {
    struct Case {
        const char* what;
        MeshPart part;
        float volume;
        float tolerance;  // fraction
    };
    MeshPart box{MeshShape::Box, {1, 2, 3}};
    MeshPart wedge{MeshShape::Wedge, {2, 1, 4}};
    MeshPart cyl{MeshShape::Cylinder};
    cyl.radius = 0.5f;
    cyl.height = 2.0f;
    cyl.segments = 16;
    MeshPart sphere{MeshShape::Sphere};
    sphere.radius = 1.0f;
    sphere.segments = 24;
    MeshPart capsule{MeshShape::Capsule};
    capsule.radius = 0.5f;
    capsule.height = 3.0f;
    capsule.segments = 24;
    MeshPart torus{MeshShape::Torus};
    torus.radius = 2.0f;
    torus.tube = 0.5f;
    torus.segments = 32;
    MeshPart moved = box;
    moved.offset = {5, -3, 2};
    moved.rotation = {30, 45, 10};
    // Flat-sided solids are held to their exact volume: 1 * 2 * 3 = 6 for the box, half of 2 * 1 *
    // 4 for the wedge. The round ones use the smooth formula, which facets only approach, hence 5
    // and 8 percent. The capsule's height includes its caps: 3 - 2 * 0.5 leaves a straight part of
    // 2.
    const Case cases[] = {
        {"box", box, 6.0f, 1e-4f},
        {"moved, turned box", moved, 6.0f, 1e-4f},
        {"wedge", wedge, 4.0f, 1e-4f},
        {"cylinder", cyl, NGonArea(0.5f, 16) * 2.0f, 1e-4f},
        {"sphere", sphere, 4.0f / 3.0f * kPi, 0.05f},
        {"capsule", capsule, kPi * 0.25f * 2.0f + 4.0f / 3.0f * kPi * 0.125f, 0.05f},
        {"torus", torus, 2 * kPi * kPi * 2.0f * 0.25f, 0.08f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshData d = MeshBuilder::Build(Mesh::Of(c.part));
        // With no triangles the winding check would pass without looking at anything, so this
        // comes first.
        ASSERT_GT(d.triangleCount(), 0u);
        EXPECT_TRUE(NormalsFollowWinding(d));
        EXPECT_NEAR(SignedVolume(d), c.volume, c.volume * c.tolerance);
    }
    // The wedge's slope rises towards +Z: its top edge is at the back.
    MeshData w = MeshBuilder::Build(Mesh::Of(wedge));
    for (const Vector3& p : w.positions) {
        // The wedge is 1 high and centred, so its top edge lies at y = 0.5, and the depth of 4
        // puts the back at z = 2.
        if (p.y > 0.49f) {
            EXPECT_NEAR(p.z, 2.0f, 1e-5f);
        }
    }
    // A plane is one upward face of its size.
    MeshData plane = MeshBuilder::Build(Mesh::Of({MeshShape::Plane, {4, 0, 2}}));
    ASSERT_EQ(plane.triangleCount(), 2u);
    EXPECT_EQ(plane.normals[0], Vector3(0, 1, 0));
    EXPECT_EQ(plane.boundsMax - plane.boundsMin, Vector3(4, 0, 2));
}

TEST(MeshBuilderShapes, CompositionsAddTheirParts) {
    Mesh car;
    car.parts.push_back({MeshShape::Box, {2, 1, 4}});
    MeshPart wheel{MeshShape::Cylinder};
    wheel.offset = {1, -0.5f, 1.5f};
    // A quarter turn about Z lays the cylinder's axis along X, which pushes the bounds past the
    // box's own edge at x = 1.
    wheel.rotation = {0, 0, 90};
    car.parts.push_back(wheel);
    MeshData d = MeshBuilder::Build(car);
    EXPECT_EQ(d.triangleCount(), MeshBuilder::Build(Mesh::Of(car.parts[0])).triangleCount() +
                                     MeshBuilder::Build(Mesh::Of(wheel)).triangleCount());
    EXPECT_NEAR(d.boundsMax.x, 1.5f, 1e-4f);  // the turned wheel reaches half its height out
    EXPECT_FALSE(car == Mesh::Of(car.parts[0]));
}

class RenderData : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.Set("assets", dir.str());
        engine = test::MakeEngine(s);
    }
    bool Logged(const std::string& a, const std::string& b) {
        for (auto& line : engine->log().Lines())
            if (line.text.find(a) != std::string::npos && line.text.find(b) != std::string::npos)
                return true;
        return false;
    }
    // Declared before engine, so the engine is destroyed first and its asset folder outlives it.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(RenderData, MaterialsAndMeshesFromFiles) {
    dir.Write("resources/Car Materials/Red.material",
              R"({"color": [0.9, 0.1, 0.1], "emission": [0.2, 0, 0]})");
    dir.Write("resources/Car Materials/Blue.material", R"({"color": "#2040ff"})");
    dir.Write("resources/Body.json", R"({"components": [
        {"type": "MeshFilter", "fields": {"mesh": {"parts": [
            {"shape": "box", "size": [2, 1, 4]}, {"shape": "ramp", "size": [2, 0.5, 1], "offset": [0, 0.75, 1]}]}}},
        {"type": "MeshRenderer", "fields": {"material": "Car Materials/Red", "castShadows": false}}]})");
    const Template* t = engine->assets().Load<Template>("Body");
    ASSERT_NE(t, nullptr);
    GameObject* body = engine->Instantiate(*t);
    ASSERT_NE(body, nullptr);
    auto* mr = body->GetComponent<MeshRenderer>();
    EXPECT_EQ(body->GetComponent<MeshFilter>()->mesh.parts.size(), 2u);
    EXPECT_EQ(body->GetComponent<MeshFilter>()->mesh.parts[1].shape, MeshShape::Wedge);
    EXPECT_FALSE(mr->castShadows);
    EXPECT_NEAR(mr->finalColor().r, 0.9f, 1e-5f);
    EXPECT_NEAR(mr->emission().r, 0.2f, 1e-5f);
    auto paints = engine->assets().LoadAll<Material>("Car Materials");
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0]->name, "Blue");  // name order
    mr->SetMaterial(paints[0]);
    mr->color = {0.5f, 1, 1, 1};
    // The renderer's own color multiplies the material's: red is 0.5 * 32 / 255, about 0.063, and
    // blue stays 1 * 255 / 255.
    EXPECT_NEAR(mr->finalColor().r, 0.5f * 0x20 / 255.0f, 1e-4f);
    EXPECT_NEAR(mr->finalColor().b, 1.0f, 1e-4f);
}

TEST_F(RenderData, BadMaterialsAndMeshesAreReportedWithFileAndField) {
    dir.Write("resources/M/Bad.material", R"({"color": [1, 0], "shine": 2})");
    dir.Write("resources/M/Odd.material", R"({"colour": [1, 0, 0]})");
    EXPECT_EQ(engine->assets().Load<Material>("M/Bad"), nullptr);
    EXPECT_TRUE(Logged("Bad.material", "field \"color\""));
    EXPECT_EQ(engine->assets().Load<Material>("M/Odd"), nullptr);
    EXPECT_TRUE(Logged("Odd.material", "field \"colour\": unknown field"));

    const std::pair<const char*, const char*> meshes[] = {
        {R"({"shape": "pyramid"})", "shape: expected one of"},
        {R"({"shape": "sphere", "radius": -1})", "radius: must be above 0"},
        {R"({"shape": "box", "colour": 1})", "unknown mesh field \"colour\""},
        {R"({"parts": []})", "needs at least one part"},
    };
    int i = 0;
    for (auto [mesh, why] : meshes) {
        // A fresh name per case keeps Logged from matching a line left by an earlier one.
        std::string name = "Mesh" + std::to_string(i++);
        dir.Write("resources/" + name + ".json",
                  std::string(R"({"components": [{"type": "MeshFilter", "fields": {"mesh": )") +
                      mesh + "}}]}");
        const Template* t = engine->assets().Load<Template>(name);
        // A bad mesh may be refused when the template is loaded or only when it is instantiated;
        // both count, as long as the log gives the reason.
        if (t) {
            EXPECT_EQ(engine->Instantiate(*t), nullptr);
        }
        EXPECT_TRUE(Logged(name, why)) << mesh;
    }
}

}  // namespace
}  // namespace rh
