#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

constexpr int kW = 1280, kH = 720;

MeshRenderer* Solid(Engine& e, const MeshPart& part, Vector3 pos, Color c) {
    GameObject* go = e.CreateGameObject("Solid");
    go->transform().SetPosition(pos);
    go->AddComponent<MeshFilter>()->mesh = Mesh::Of(part);
    auto* r = go->AddComponent<MeshRenderer>();
    r->color = c;
    return r;
}

// The ground point the sun's shadow box sees at (x, y) of its square (-1 to 1), at height h.
Vector3 OnShadowBox(const glm::mat4& lightViewProj, glm::vec2 at, float h) {
    // The box's projection is affine: solve for the point of the plane y = h.
    auto ndc = [&](float x, float z) { return glm::vec2(lightViewProj * glm::vec4(x, h, z, 1)); };
    const glm::vec2 o = ndc(0, 0), dx = ndc(1, 0) - o, dz = ndc(0, 1) - o;
    const glm::vec2 xz = glm::inverse(glm::mat2(dx, dz)) * (at - o);
    return {xz.x, h, xz.y};
}

// Pixel colours of the scene at chosen ground points, through the real renderer: what a
// shadow darkens, where the shadow box ends, what does not receive, and the fog.
class Shade : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        Settings s = test::WindowSettings(kW, kH);
        s.Set("screenshot-dir", dir.str());
        engine = test::MakeEngine(s);
        render = engine->System<RenderSystem>();
        if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
        camGo = engine->CreateGameObject("Main Camera");
        camGo->transform().SetPosition({0, 40, -2});
        camGo->transform().LookAt({0, 0, 2});
        cam = camGo->AddComponent<Camera>();
        cam->fog = false;
        GameObject* sun = engine->CreateGameObject("Sun");
        sun->transform().SetRotation(LookRotation(glm::normalize(Vector3(0.5f, -1.0f, 0.4f))));
        light = sun->AddComponent<Light>();
        light->shadowStrength = 0.8f;
        light->shadowDistance = 20.0f;
        Solid(*engine, {MeshShape::Plane, {400, 0, 400}}, {0, 0, 0}, {0.4f, 0.8f, 0.4f, 1});
    }
    glm::mat4 Box() const {
        return light->ShadowViewProjection(camGo->transform().position(),
                                           camGo->transform().forward());
    }
    // The pixel of a world point on a picture stored top row first.
    Color At(const std::vector<uint8_t>& rgb, Vector3 world) const {
        const Vector3 p = cam->WorldToScreenPoint(world, {kW, kH});
        EXPECT_TRUE(p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH && p.z > 0) << "off screen";
        const int x = std::clamp(int(p.x), 0, kW - 1), y = std::clamp(int(p.y), 0, kH - 1);
        const uint8_t* c = &rgb[(size_t(kH - 1 - y) * kW + x) * 3];
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
    }
    // A frame drawn and captured, as RGB.
    std::vector<uint8_t> Draw() {
        const std::string file =
            (dir.path() / ("frame" + std::to_string(++shots) + ".png")).string();
        engine->RunFrame(1 / 60.0f);
        EXPECT_TRUE(render->RequestCapture(file, 1));
        engine->RunFrame(1 / 60.0f);
        render->FinishCaptures();
        int w = 0, h = 0, n = 0;
        unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 3);
        std::vector<uint8_t> rgb;
        if (data && w == kW && h == kH) rgb.assign(data, data + size_t(w) * h * 3);
        stbi_image_free(data);
        EXPECT_FALSE(rgb.empty()) << "no capture";
        if (rgb.empty()) rgb.resize(size_t(kW) * kH * 3);
        return rgb;
    }
    test::TempDir dir;
    int shots = 0;
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    GameObject* camGo = nullptr;
    Camera* cam = nullptr;
    Light* light = nullptr;
};

TEST_F(Shade, ShadowsEndAtTheBoxAndSpareWhatDoesNotReceive) {
    // Seen from above with blocks in the air, so each shadow lies clear of its block. One
    // block sits across the box's right side (x = 1): its shadow falls inside the box and must
    // stop at the side, not run on beyond it.
    const glm::mat4 box = Box();
    const float y0 = 0.2f;
    const Color red{0.9f, 0.2f, 0.2f, 1};
    Solid(*engine, {MeshShape::Box, {1.5f, 1.5f, 1.5f}}, OnShadowBox(box, {1.0f, y0}, 12), red);
    // A tile that does not receive shadows, under a block well inside the box.
    Solid(*engine, {MeshShape::Box, {1.5f, 1.5f, 1.5f}}, OnShadowBox(box, {-0.5f, y0}, 12), red);
    Solid(*engine, {MeshShape::Box, {3, 0.02f, 3}},
          OnShadowBox(box, {-0.5f, y0}, 0) + Vector3(0, 0.01f, 0), {0.4f, 0.8f, 0.4f, 1})
        ->receiveShadows = false;
    const std::vector<uint8_t> rgb = Draw();

    struct Case {
        const char* what;
        glm::vec2 at;  // on the box's square, at the ground
        bool dark;
    };
    const Case cases[] = {
        {"inside the box, in the block's shadow", {0.97f, y0}, true},
        {"beyond the box's side, in line with the block", {1.03f, y0}, false},
        {"on the tile that does not receive, in its block's shadow", {-0.5f, y0}, false},
    };
    for (const Case& c : cases) {
        // The same ground a little aside, where nothing stands between it and the sun.
        const Vector3 spot = OnShadowBox(box, c.at, 0.0f);
        const Vector3 open = OnShadowBox(box, c.at + glm::vec2(0, -0.6f), 0.0f);
        const float g = At(rgb, spot).g, lit = At(rgb, open).g;
        EXPECT_GT(lit, 0.6f) << c.what << ": the open ground is not lit";
        if (c.dark)
            EXPECT_LT(g, lit * 0.7f) << c.what;
        else
            EXPECT_GT(g, lit * 0.9f) << c.what;
    }
}

TEST_F(Shade, FogTakesFarThingsToItsColourAndSparesNearOnes) {
    cam->fog = true;
    cam->fogStart = 30.0f;
    cam->fogEnd = 60.0f;
    cam->fogColor = {1.0f, 0.2f, 1.0f, 1};
    cam->farClipPlane = 500.0f;
    light->shadows = false;
    camGo->transform().SetPosition({0, 3, -10});
    camGo->transform().LookAt({0, 3, 0});
    const Vector3 eye = camGo->transform().position(), fwd = camGo->transform().forward();
    const Vector3 right = camGo->transform().right();
    struct Case {
        const char* what;
        float depth;   // of the face seen, along the view
        float fogged;  // how much of the fog colour shows, 0 to 1
    };
    const Case cases[] = {
        {"nearer than the fog's start", 20.0f, 0.0f},
        {"half way into the fog", 45.0f, 0.5f},
        {"beyond the fog's end", 120.0f, 1.0f},
    };
    // Unlit, so the colour is the item's own before the fog takes it.
    Material green;
    green.color = {0.0f, 1.0f, 0.0f, 1};
    green.unlit = true;
    std::vector<Vector3> at;
    // Side by side, the face towards the eye at the depth.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float d = cases[i].depth;
        at.push_back(eye + fwd * d + right * ((float(i) - 1.0f) * 0.3f * d));
        Solid(*engine, {MeshShape::Box, {4, 4, 4}}, at.back() + fwd * 2.0f, {1, 1, 1, 1})
            ->material = &green;
    }
    std::vector<uint8_t> rgb = Draw();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Color c = At(rgb, at[i]);
        // Green goes from 1 to the fog's 0.2 and red from 0 to its 1.
        EXPECT_NEAR(c.r, cases[i].fogged, 0.06f) << cases[i].what;
        EXPECT_NEAR(c.g, 1.0f - 0.8f * cases[i].fogged, 0.06f) << cases[i].what;
    }
    cam->fog = false;
    rgb = Draw();
    EXPECT_NEAR(At(rgb, at.back()).g, 1.0f, 0.02f) << "fog drawn with the fog off";
}

}  // namespace
}  // namespace rh
