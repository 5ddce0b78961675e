/*
 * Renders small scenes in a real 1280 x 720 window, saves them through the capture path, loads the
 * files back and checks their size or their pixels. The places to look at come from the same
 * camera and canvas that drew the scene, so they count from the lower left, while the loaded rows
 * start at the top. Each windowed test runs a frame, requests the capture, runs another frame and
 * finishes the captures before it loads the file. The last test has no window and expects only a
 * log line.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // Top-left origin, as the file stores it.
    Color At(int x, int y) const {
        // Rows are packed with three bytes a pixel: at width 1280, pixel (10, 2) starts at byte (2
        // * 1280 + 10) * 3 = 7710. The point must lie inside the picture.
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
    }
    // From a lower-left origin point (as the camera and the UI give them).
    Color AtGl(Vector2 p) const { return At(int(p.x), h - 1 - int(p.y)); }
};

bool Load(const std::string& file, Picture& out) {
    int n = 0;
    // Asking for 3 channels makes the buffer width * height * 3 bytes whatever the file holds; n
    // receives the file's own count and is not used.
    unsigned char* data = stbi_load(file.c_str(), &out.w, &out.h, &n, 3);
    if (!data) return false;
    out.rgb.assign(data, data + size_t(out.w) * out.h * 3);
    stbi_image_free(data);
    return true;
}

// The engine owns the object; a caller that wants it gone passes the pointer to DestroyImmediate.
GameObject* Solid(Engine& e, const std::string& name, const MeshPart& part, Vector3 pos, Color c) {
    GameObject* go = e.CreateGameObject(name);
    go->transform().SetPosition(pos);
    go->AddComponent<MeshFilter>()->mesh = Mesh::Of(part);
    go->AddComponent<MeshRenderer>()->color = c;
    return go;
}

// With both anchors and the pivot at one point the size stays fixed, and pos is the offset from
// that point of the parent: anchor {1, 0} with {-60, 60} puts the lower right corner 60 units in
// from the parent's.
RectTransform* Rt(GameObject* go, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
}

// A window under a real (or virtual) display: sky, a lit box casting a shadow on the ground,
// a text label and a button, checked at the places they must be on the captured picture.
class RenderScene : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        Settings s = test::WindowSettings(1280, 720);
        s.Set("screenshot-dir", dir.str());
        engine = test::MakeEngine(s);
        render = engine->System<RenderSystem>();
        if (!render || render->headless()) GTEST_SKIP() << "no OpenGL 3.3 window could be opened";
    }
    // Declared before the engine, so it is destroyed after it and the directory outlives whatever
    // still writes there.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
};

TEST_F(RenderScene, ScreenshotShowsSkyShadowedBoxTextAndButton) {
    Engine& e = *engine;
    GameObject* camGo = e.CreateGameObject("Main Camera");
    camGo->transform().SetPosition({0, 3, -9});
    camGo->transform().LookAt({0, 1.5f, 0});
    Camera* cam = camGo->AddComponent<Camera>();
    cam->skyTopColor = {0.15f, 0.35f, 0.85f, 1};
    cam->skyHorizonColor = {0.8f, 0.9f, 1.0f, 1};
    GameObject* sun = e.CreateGameObject("Sun");
    const Vector3 lightDir = glm::normalize(Vector3(0.6f, -1.0f, 0.5f));
    sun->transform().SetRotation(LookRotation(lightDir));
    Light* light = sun->AddComponent<Light>();
    light->shadowStrength = 0.8f;
    Solid(e, "Ground", {MeshShape::Plane, {400, 0, 400}}, {0, 0, 0}, {0.45f, 0.8f, 0.4f, 1});
    const Vector3 boxCentre(-1.0f, 1.0f, 0.0f);
    Solid(e, "Box", {MeshShape::Box, {2, 2, 2}}, boxCentre, {0.9f, 0.2f, 0.15f, 1});
    // The camera stands at z = -9 and looks towards +z, so this box can never be in view.
    Solid(e, "Behind", {MeshShape::Box, {2, 2, 2}}, {0, 1, -40}, {1, 0, 1, 1});

    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* label = e.CreateGameObject("Title", canvas);
    RectTransform* labelRt = Rt(label, {0, 1}, {60, -60}, {700, 140});
    Text* title = label->AddComponent<Text>();
    title->text = "ROADHOP";
    title->fontSize = 110;
    title->bold = true;
    title->color = {0.05f, 0.05f, 0.1f, 1};
    title->alignment = TextAnchor::MiddleLeft;
    GameObject* button = e.CreateGameObject("Play", canvas);
    RectTransform* buttonRt = Rt(button, {1, 0}, {-60, 60}, {420, 150});
    button->AddComponent<Image>()->color = {0.1f, 0.3f, 0.9f, 1};
    button->GetComponent<Image>()->cornerRadius = 30;
    button->AddComponent<Button>();
    GameObject* caption = e.CreateGameObject("Caption", button);
    auto* crt = caption->AddComponent<RectTransform>();
    crt->anchorMin = {0, 0};
    crt->anchorMax = {1, 1};
    crt->sizeDelta = {0, 0};
    Text* playText = caption->AddComponent<Text>();
    playText->text = "PLAY";
    playText->fontSize = 72;

    e.RunFrame(1 / 60.0f);
    // Ground, Box and Behind: a culled object still counts as submitted.
    EXPECT_EQ(render->stats().submitted, 3);
    EXPECT_EQ(render->stats().culled, 1);  // the box behind the camera
    ScreenCapture::CaptureScreenshot(e, "scene.png");
    e.RunFrame(1 / 60.0f);
    render->FinishCaptures();
    Picture pic;
    ASSERT_TRUE(Load((dir.path() / "scene.png").string(), pic));
    ASSERT_EQ(pic.w, 1280);
    ASSERT_EQ(pic.h, 720);
    // An earlier run may have left this file, and copy_file would fail on it without
    // overwrite_existing.
    std::filesystem::copy_file(dir.path() / "scene.png", "/tmp/roadhop-render-test.png",
                               std::filesystem::copy_options::overwrite_existing);

    Vector2 screen(1280, 720);
    auto project = [&](Vector3 w) { return Vector2(cam->WorldToScreenPoint(w, screen)); };

    // Sky: blue at the top, paler towards the horizon.
    Color top = pic.At(640, 3);
    // A far point at the camera's own height lies on the horizon. The sample is taken 4 pixels
    // above it, hence the limit of 715, which keeps it inside the 720 rows.
    Vector2 horizon = project(camGo->transform().position() + Vector3(0, 0, 1000));
    ASSERT_LT(horizon.y, 715.0f);
    Color low = pic.AtGl({640, horizon.y + 4});
    EXPECT_GT(top.b, 0.7f);
    EXPECT_GT(top.b, top.r + 0.3f);
    EXPECT_GT(low.r, top.r + 0.2f);

    // The box's top face is lit red; its shadow darkens the ground beyond it.
    Color boxTop = pic.AtGl(project(boxCentre + Vector3(0, 1, 0)));
    EXPECT_GT(boxTop.r, 0.6f);
    EXPECT_LT(boxTop.g, 0.35f);
    // The shadow of a point on the top face, near its far right edge, lies right of the box.
    Vector3 topPoint = boxCentre + Vector3(0.5f, 1.0f, 0.5f);
    // Follows the light from the top face down to y = 0. From (-0.5, 2, 0.5) the direction (0.6,
    // -1, 0.5) is taken twice, which lands at (0.7, 0, 1.5); the vector's length cancels out.
    Vector3 shadowSpot = topPoint + lightDir * (-topPoint.y / lightDir.y);
    // The same distance to the left of the box's centre, x = -2.7 at the same depth, on the side
    // the light comes from.
    Vector3 litSpot(boxCentre.x - (shadowSpot.x - boxCentre.x), 0, shadowSpot.z);
    Color shadow = pic.AtGl(project(shadowSpot)), lit = pic.AtGl(project(litSpot));
    EXPECT_GT(lit.g, 0.6f);
    EXPECT_LT(shadow.g, lit.g * 0.7f) << "no shadow where the box blocks the sun";

    // The title's glyphs are dark pixels inside its rectangle; the button is blue with white text.
    float k = canvas->GetComponent<Canvas>()->scaleFactor();
    Rect tr = labelRt->canvasRect();
    int dark = 0;
    for (int y = int(tr.y * k); y < int(tr.yMax() * k); y += 2)
        for (int x = int(tr.x * k); x < int(tr.xMax() * k); x += 2) {
            Color c = pic.AtGl({float(x), float(y)});
            // The title's colour adds up to 0.2 and even the darkest sky colour to 1.35, so 0.6
            // separates them. Only every second pixel each way is sampled.
            dark += c.r + c.g + c.b < 0.6f;
        }
    EXPECT_GT(dark, 400) << "the title is not drawn";
    Color aboveTitle = pic.AtGl({tr.x * k + 10, tr.yMax() * k + 15});
    EXPECT_GT(aboveTitle.b, 0.6f);
    Rect br = buttonRt->canvasRect();
    // At mid-height the 30 unit corners of a 150 unit high button do not reach, so this point is
    // plain button colour.
    Color edge = pic.AtGl({br.x * k + 20 * k, br.center().y * k});
    EXPECT_GT(edge.b, 0.75f);
    EXPECT_LT(edge.r, 0.25f);
    int white = 0;
    for (int y = int(br.y * k); y < int(br.yMax() * k); ++y)
        for (int x = int(br.x * k); x < int(br.xMax() * k); ++x) {
            Color c = pic.AtGl({float(x), float(y)});
            // No colour is set on the caption, so this count relies on the text's default being
            // close to white.
            white += c.r > 0.85f && c.g > 0.85f && c.b > 0.85f;
        }
    EXPECT_GT(white, 300) << "the button's caption is not drawn";
    // Rounded corners: the very corner of the button shows the scene behind it.
    Color corner = pic.AtGl({br.x * k + 1, br.y * k + 1});
    // At scale 1 the sample is 29 units each way from the centre of the corner's arc, about 41 in
    // all and so outside its radius of 30.
    EXPECT_FALSE(corner.b > 0.75f && corner.r < 0.25f);
}

TEST_F(RenderScene, CaptureAtAWholeMultipleOfTheWindow) {
    GameObject* camGo = engine->CreateGameObject("Main Camera");
    camGo->AddComponent<Camera>();
    engine->RunFrame(1 / 60.0f);
    // The factor applies to both sides: twice 1280 x 720 gives the 2560 x 1440 expected below.
    ScreenCapture::CaptureScreenshot(*engine, "big.png", 2);
    engine->RunFrame(1 / 60.0f);
    render->FinishCaptures();
    Picture pic;
    ASSERT_TRUE(Load((dir.path() / "big.png").string(), pic));
    EXPECT_EQ(pic.w, 2560);
    EXPECT_EQ(pic.h, 1440);
    EXPECT_TRUE(engine->log().Contains("Screen captured to " + (dir.path() / "big.png").string() +
                                       " (2560x1440)"));
}

// Instances of a mesh keep their own colour and place as the number drawn grows past what the
// frames before held, shrinks again, and mirrored copies join: every box shows its colour at
// its place. Without a sun a face shows its colour as it is.
TEST_F(RenderScene, EveryInstanceShowsItsOwnColourAsTheBatchesGrowAndShrink) {
    Engine& e = *engine;
    GameObject* camGo = e.CreateGameObject("Main Camera");
    camGo->transform().SetPosition({0, 0, -30});
    Camera* cam = camGo->AddComponent<Camera>();
    // Fog would blend the colours at this distance and spoil the exact comparison.
    cam->fog = false;
    constexpr int kColumns = 8, kRows = 5;
    // Centres the grid on the view: x runs from -8.75 to 8.75 and y from -5 to 5. Steps of 2.5
    // keep boxes 1.6 wide apart.
    auto place = [](int i) {
        return Vector3(float(i % kColumns) * 2.5f - 8.75f, float(i / kColumns) * 2.5f - 5.0f, 0);
    };
    // Red tells the column and green the row. Box 17 (column 1, row 2) gets red 1/7, green 0.5 and
    // blue 0.2; neighbours differ by far more than the tolerance, so swapped instances show up.
    auto colour = [](int i) {
        return Color(float(i % kColumns) / (kColumns - 1), float(i / kColumns) / (kRows - 1),
                     i % 2 ? 0.2f : 0.8f, 1);
    };
    std::vector<GameObject*> boxes(kColumns * kRows, nullptr);
    // How many boxes are there in each frame checked, which of them mirrored (scaled by -1).
    struct Phase {
        int boxes;
        std::vector<int> mirrored;
    };
    // Boxes 0 to 2 live through all four phases, while 12 to 39 are destroyed in the third and
    // made anew in the fourth.
    const Phase phases[] = {
        {3, {1}}, {kColumns * kRows, {1, 17}}, {12, {5}}, {kColumns * kRows, {}}};
    int shot = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE("phase with " + std::to_string(phase.boxes) + " boxes");
        for (int i = 0; i < int(boxes.size()); ++i) {
            const bool wanted = i < phase.boxes;
            if (wanted && !boxes[i])
                boxes[i] = Solid(e, "Box " + std::to_string(i),
                                 {MeshShape::Box, {1.6f, 1.6f, 1.6f}}, place(i), colour(i));
            if (!wanted && boxes[i]) {
                e.DestroyImmediate(boxes[i]);
                // The empty slot is what makes a later, larger phase create the box again instead
                // of using a destroyed one.
                boxes[i] = nullptr;
            }
            if (boxes[i]) {
                const bool mirror = std::find(phase.mirrored.begin(), phase.mirrored.end(), i) !=
                                    phase.mirrored.end();
                // Set in each phase, so a box mirrored earlier turns back. A negative scale on one
                // axis reverses the winding of the triangles, though the symmetrical box should
                // look the same.
                boxes[i]->transform().SetLocalScale({mirror ? -1.0f : 1.0f, 1, 1});
            }
        }
        e.RunFrame(1 / 60.0f);
        // A name for each phase, so a capture that failed cannot pass on the picture of the one
        // before.
        const std::string file = "instances" + std::to_string(shot++) + ".png";
        ScreenCapture::CaptureScreenshot(e, file);
        e.RunFrame(1 / 60.0f);
        render->FinishCaptures();
        Picture pic;
        ASSERT_TRUE(Load((dir.path() / file).string(), pic));
        for (int i = 0; i < phase.boxes; ++i) {
            const Color want = colour(i);
            // Projects the box's centre, not its front face at z = -0.8. For the outermost column
            // the line of sight meets that face about 0.23 from its middle, well within the half
            // width of 0.8.
            const Color got = pic.AtGl(Vector2(cam->WorldToScreenPoint(place(i), {1280, 720})));
            EXPECT_NEAR(got.r, want.r, 0.02f) << "box " << i;
            EXPECT_NEAR(got.g, want.g, 0.02f) << "box " << i;
            EXPECT_NEAR(got.b, want.b, 0.02f) << "box " << i;
        }
    }
}

TEST(HeadlessCapture, IsSkippedWithALogLine) {
    // The default test engine has no window, so the request ends in a log line with the path as
    // given, looked for once a frame has run.
    auto e = test::MakeEngine();
    ScreenCapture::CaptureScreenshot(*e, "/tmp/never-written.png", 4);
    e->RunFrame(1 / 60.0f);
    EXPECT_TRUE(e->log().Contains("Screen capture skipped (no window): /tmp/never-written.png"));
}

}  // namespace
}  // namespace rh
