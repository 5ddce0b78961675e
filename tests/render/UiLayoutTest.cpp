/*
 * Checks how anchors, pivot, position and size become rectangles, first through the static Compute
 * on plain numbers, then through live objects under a Canvas. Rectangles are a lower-left corner
 * plus width and height, with y growing upwards. The later tests add the canvas scale for several
 * screen sizes, then the local scale of a parent object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// EXPECT rather than ASSERT lets one wrong rectangle report all its bad values, and the label
// names the failing case.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_NEAR(r.x, x, 1e-3f) << what;
    EXPECT_NEAR(r.y, y, 1e-3f) << what;
    EXPECT_NEAR(r.width, w, 1e-3f) << what;
    EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

TEST(RectTransformLayout, AnchorArithmetic) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, pos, size;
        Rect expected;
    };
    // The parent is off the origin and not square, so a dropped corner or swapped axes shows. Its
    // centre is (500, 250).
    const Rect parent(100, 50, 800, 400);
    const Case cases[] = {
        {"centred fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {400, 200, 200, 100}},
        {"centred, moved",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {30, -20},
         {200, 100},
         {430, 180, 200, 100}},
        {"lower-left corner, pivot at its corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 10},
         {50, 60},
         {110, 60, 50, 60}},
        {"upper-right corner, pivot at its corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {50, 60},
         {840, 380, 50, 60}},
        {"stretch all, no offsets",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {100, 50, 800, 400}},
        {"stretch all, 20 in on every side",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -40},
         {120, 70, 760, 360}},
        {"top bar of 80", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {100, 370, 800, 80}},
        {"left half, pivot off centre",
         {0, 0},
         {0.5f, 1},
         {0.25f, 0.5f},
         {0, 0},
         {0, 0},
         {100, 50, 400, 400}},
    };
    // In the moved case the anchor point (500, 250) shifts to (530, 230), and half the size comes
    // off to give (430, 180). With spread anchors the size is added to the span: -40 on 800 by 400
    // leaves 760 by 360.
    for (const Case& c : cases)
        ExpectRect(RectTransform::Compute(parent, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size),
                   c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
}

TEST(RectTransformLayout, OffsetsAreTheEdgesFromTheAnchors) {
    auto e = test::MakeEngine();
    auto* rt = e->CreateGameObject("r")->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // With an uneven pivot, these offsets need a sizeDelta of (-40, -60) and an anchoredPosition
    // of (-2, -22).
    rt->pivot = {0.3f, 0.7f};
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    // Read back after both setters, to show that setting the upper edges left the lower ones in
    // place.
    EXPECT_NEAR(rt->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(rt->offsetMin().y, 20, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().x, -30, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -40, 1e-4f);
    Rect r = RectTransform::Compute({0, 0, 1000, 500}, rt->anchorMin, rt->anchorMax, rt->pivot,
                                    rt->anchoredPosition, rt->sizeDelta);
    ExpectRect(r, 10, 20, 960, 440, "stretched with offsets");
}

TEST(RectTransformLayout, CanvasScalesTheReferenceToEveryScreen) {
    struct Case {
        int w, h;
        float match;
    };
    const Case cases[] = {{1920, 1080, 0.5f}, {1280, 720, 0.5f},  {800, 600, 0.5f},
                          {2560, 1080, 0.0f}, {2560, 1080, 1.0f}, {1080, 1920, 0.5f}};
    for (const Case& c : cases) {
        Settings s;
        s.Set("width", std::to_string(c.w));
        s.Set("height", std::to_string(c.h));
        auto e = test::MakeEngine(s);
        GameObject* root = e->CreateGameObject("Canvas");
        auto* canvas = root->AddComponent<Canvas>();
        canvas->matchWidthOrHeight = c.match;
        // Blending the logarithms gives a weighted geometric mean. At match 0.5, 800x600 gives
        // sqrt(0.4167 * 0.5556), about 0.481, while 1080x1920 gives 1 because 0.5625 and 1.7778
        // cancel.
        float expected = std::exp2((1 - c.match) * std::log2(c.w / 1920.0f) +
                                   c.match * std::log2(c.h / 1080.0f));
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_NEAR(canvas->scaleFactor(), expected, 1e-4f) << what;

        // A panel stretched over the canvas with 50 units of margin covers the screen less
        // 50 scaled units on each side; a 100-unit button at the top right keeps its size.
        GameObject* panel = e->CreateGameObject("Panel", root);
        auto* prt = panel->AddComponent<RectTransform>();
        prt->anchorMin = {0, 0};
        prt->anchorMax = {1, 1};
        prt->sizeDelta = {-100, -100};
        float k = canvas->scaleFactor();
        ExpectRect(prt->screenRect(), 50 * k, 50 * k, c.w - 100 * k, c.h - 100 * k, what);
        GameObject* button = e->CreateGameObject("Button", panel);
        auto* brt = button->AddComponent<RectTransform>();
        brt->anchorMin = brt->anchorMax = brt->pivot = {1, 1};
        brt->sizeDelta = {100, 100};
        // The panel's edge is 50k in and the button is 100k wide, hence 150k. At 1280x720, k is
        // 2/3 and the corner is (1180, 620).
        ExpectRect(brt->screenRect(), c.w - 150 * k, c.h - 150 * k, 100 * k, 100 * k, what);
    }
}

TEST(RectTransformLayout, LocalScaleScalesAboutThePivotAndCarriesToChildren) {
    auto e = test::MakeEngine();  // 1280 x 720: canvas 1920 x 1080 at 2/3
    GameObject* root = e->CreateGameObject("Canvas");
    root->AddComponent<Canvas>();
    GameObject* box = e->CreateGameObject("Box", root);
    auto* rt = box->AddComponent<RectTransform>();
    rt->sizeDelta = {200, 100};
    rt->pivot = {0, 0};  // lower-left corner at the canvas centre
    box->transform().SetLocalScale({0.5f, 2.0f, 1.0f});
    // canvasRect is in reference units, so the 2/3 screen scale does not enter here.
    ExpectRect(rt->canvasRect(), 960, 540, 100, 200, "scaled box");
    GameObject* child = e->CreateGameObject("Child", box);
    auto* crt = child->AddComponent<RectTransform>();
    crt->anchorMin = crt->anchorMax = {0, 0};
    crt->pivot = {0, 0};
    crt->anchoredPosition = {10, 10};
    crt->sizeDelta = {20, 20};
    // The parent's scale applies to the child's offset and size alike: 960 + 10 * 0.5 = 965 and
    // 540 + 10 * 2 = 560.
    ExpectRect(crt->canvasRect(), 965, 560, 10, 40, "child of the scaled box");
}

}  // namespace
}  // namespace rh
