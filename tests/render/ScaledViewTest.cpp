#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/GlApi.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

constexpr int kW = 800, kH = 600;  // the smallest window

// The frame just drawn, read from the window's back buffer before it is shown; rows bottom
// first, RGBA.
struct Frame {
    std::vector<uint8_t> rgba;
    static Frame Read() {
        Frame f;
        f.rgba.resize(size_t(kW) * kH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
        return f;
    }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kW + x) * 4]; }
    bool Is(int x, int y, const Color& c) const {
        const uint8_t* p = At(x, y);
        auto near = [](uint8_t v, float want) { return std::abs(v / 255.0f - want) < 0.02f; };
        return near(p[0], c.r) && near(p[1], c.g) && near(p[2], c.b);
    }
    // Mean difference of one channel over a block, 0 to 1.
    float BlockDiff(const Frame& o, int x0, int y0, int size) const {
        double sum = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                for (int c = 0; c < 3; ++c) sum += std::abs(At(x, y)[c] - o.At(x, y)[c]);
        return float(sum / (255.0 * size * size * 3));
    }
    int DarkIn(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y)[0] + At(x, y)[1] + At(x, y)[2] < 150;
        return n;
    }
};

// A still scene: sky over green ground, a red box left of the middle, and a UI of a plain
// yellow panel (hard edges on whole pixels) and a dark label.
class ScaledView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        Settings s = test::WindowSettings(kW, kH);
        engine = test::MakeEngine(s);
        render = engine->System<RenderSystem>();
        if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
        Engine& e = *engine;
        camera = MakeCamera({0.15f, 0.35f, 0.85f, 1});
        GameObject* sun = e.CreateGameObject("Sun");
        sun->transform().SetRotation(LookRotation(glm::normalize(Vector3(0.6f, -1.0f, 0.5f))));
        sun->AddComponent<Light>();
        Solid("Ground", {MeshShape::Plane, {400, 0, 400}}, {0, 0, 0}, {0.45f, 0.8f, 0.4f, 1});
        Solid("Box", {MeshShape::Box, {2, 2, 2}}, {-2.5f, 1, 0}, {0.9f, 0.2f, 0.15f, 1});

        GameObject* canvas = e.CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>()->referenceResolution = {kW, kH};  // a unit a pixel
        GameObject* panel = e.CreateGameObject("Panel", canvas);
        Place(panel, {0, 0}, {0, 0});
        panel->AddComponent<Image>()->color = kPanel;
        GameObject* label = e.CreateGameObject("Label", canvas);
        Place(label, {0, 1}, {0, 1});
        Text* text = label->AddComponent<Text>();
        text->text = "SPEED 88";
        text->fontSize = 60;
        text->color = {0.05f, 0.05f, 0.1f, 1};
    }

    Camera* MakeCamera(Color skyTop) {
        GameObject* go = engine->CreateGameObject("Main Camera");
        go->transform().SetPosition({0, 3, -9});
        go->transform().LookAt({0, 1.5f, 0});
        Camera* cam = go->AddComponent<Camera>();
        cam->skyTopColor = skyTop;
        cam->skyHorizonColor = {0.8f, 0.9f, 1.0f, 1};
        return cam;
    }
    void Solid(const std::string& name, const MeshPart& part, Vector3 pos, Color c) {
        GameObject* go = engine->CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->AddComponent<MeshFilter>()->mesh = Mesh::Of(part);
        go->AddComponent<MeshRenderer>()->color = c;
    }
    // A 200 x 100 window-pixel rectangle, kInset from the corner the anchor names.
    void Place(GameObject* go, Vector2 anchor, Vector2 pivot) {
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->pivot = pivot;
        rt->anchoredPosition = Vector2(kInset, anchor.y > 0 ? -kInset : kInset);
        rt->sizeDelta = Vector2(200, 100);
    }
    Frame Draw(int frames) {
        test::RunFrames(*engine, frames);
        return Frame::Read();
    }

    static constexpr float kInset = 20;
    static constexpr Color kPanel{1.0f, 0.85f, 0.1f, 1};
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    Camera* camera = nullptr;
};

TEST_F(ScaledView, IsTheWholeViewStretchedOverTheWindowWithTheUiDrawnSharpOnTop) {
    render->HoldRenderScale(0);
    const Frame full = Draw(2);
    ASSERT_EQ(render->stats().viewWidth, kW);
    render->HoldRenderScale(RenderScale::kLevelCount - 1);
    const Frame half = Draw(2);
    ASSERT_LT(render->stats().viewWidth, kW * 3 / 4);
    ASSERT_GT(render->stats().viewWidth, kW / 2);

    // Block by block the smaller view looks like the whole one: not a corner of the window,
    // not flipped (sky above, the box on the left).
    constexpr int kBlock = 40;
    for (int y = 0; y + kBlock <= kH; y += kBlock)
        for (int x = 0; x + kBlock <= kW; x += kBlock)
            EXPECT_LT(half.BlockDiff(full, x, y, kBlock), 0.06f) << "block at " << x << "," << y;

    // The panel is drawn at the window's pixels over either view: exactly its colour up to
    // its edge, the scene just outside it.
    const int x0 = int(kInset), y0 = int(kInset), x1 = x0 + 200, y1 = y0 + 100;
    for (const Frame* f : {&full, &half}) {
        for (int x = x0; x < x1; ++x) {
            EXPECT_TRUE(f->Is(x, y0, kPanel) && f->Is(x, y1 - 1, kPanel)) << "column " << x;
            EXPECT_FALSE(f->Is(x, y1 + 1, kPanel));
        }
        for (int y = y0; y < y1; ++y)
            EXPECT_TRUE(f->Is(x0, y, kPanel) && f->Is(x1 - 1, y, kPanel)) << "row " << y;
    }
    // The label's glyphs are there in both, about as many dark pixels: its ink covers about
    // an eighth of its box, its glyph quads filled solid would cover more than a third.
    const int darkFull = full.DarkIn(x0, kH - y1, x1, kH - y0);
    const int darkHalf = half.DarkIn(x0, kH - y1, x1, kH - y0);
    EXPECT_GT(darkFull, 300) << "the label is not drawn";
    EXPECT_LT(darkFull, 200 * 100 / 5) << "glyphs drawn as boxes, not from the atlas";
    EXPECT_NEAR(darkHalf, darkFull, darkFull / 10);
}

TEST_F(ScaledView, FollowsTheSceneAndNeverShowsAFormerCamerasView) {
    render->HoldRenderScale(RenderScale::kLevelCount - 1);
    // Skies of one strong channel each; the window's top row shows which.
    const Color blue = camera->skyTopColor, red{0.9f, 0.1f, 0.1f, 1}, green{0.1f, 0.8f, 0.2f, 1};
    auto topIs = [](const Frame& f, const Color& c) {
        const uint8_t* p = f.At(kW / 2, kH - 1);
        const int strongest = p[0] > p[1] && p[0] > p[2] ? 0 : p[1] > p[2] ? 1 : 2;
        return strongest == (c.r > 0.5f ? 0 : c.g > 0.5f ? 1 : 2);
    };
    ASSERT_TRUE(topIs(Draw(3), blue));
    // The same camera: what it sees is on the window two frames after it was drawn.
    camera->skyTopColor = red;
    Draw(2);
    EXPECT_TRUE(topIs(Draw(1), red)) << "the view stopped following";
    camera->skyTopColor = blue;
    Draw(2);
    EXPECT_TRUE(topIs(Draw(1), blue)) << "the view stopped following";
    // Another camera: its very first frame is its own view.
    engine->DestroyImmediate(&camera->gameObject());
    camera = MakeCamera(green);
    EXPECT_TRUE(topIs(Draw(1), green)) << "a former camera's view was shown";
}

}  // namespace
}  // namespace rh
