/*
 * Checks that the gathered hit order is reused while nothing changes and renewed as soon as
 * something does. The fixture stacks two images at the screen's centre, and AtCentre names the one
 * a click there would meet. One test compares the number of builds across idle frames; the other
 * applies one change at a time and asks again in the same frame and after the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Two canvases on a 1280 x 720 screen (1920 x 1080 canvas units at 2/3): "Under" and a
// smaller button "Over" that covers its centre, on a canvas drawn later.
class HitOrderTest : public ::testing::Test {
public:  // the table of changes below reaches in
    void SetUp() override {
        engine = test::MakeEngine();
        ui = engine->System<UiSystem>();
        back = engine->CreateGameObject("Back");
        backCanvas = back->AddComponent<Canvas>();
        front = engine->CreateGameObject("Front");
        frontCanvas = front->AddComponent<Canvas>();
        frontCanvas->sortingOrder = 1;
        under = Widget("Under", back, 400, 400);
        over = Widget("Over", front, 200, 200);
        over->AddComponent<Button>();  // so each frame's key focus reads the hit order too
        engine->RunFrame(1.0f / 60.0f);
    }
    GameObject* Widget(const std::string& name, GameObject* parent, float w, float h) {
        GameObject* go = engine->CreateGameObject(name, parent);
        auto* rt = go->AddComponent<RectTransform>();
        // Both anchors sit at the canvas origin, so the position counts canvas units from that
        // corner: 960, 540 is the middle of 1920 x 1080.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->anchoredPosition = {960, 540};
        rt->sizeDelta = {w, h};
        go->AddComponent<Image>();
        return go;
    }
    // The name of what a click at the screen's centre meets.
    std::string AtCentre() const {
        // Screen pixels, not canvas units: 960 x 2/3 = 640 and 540 x 2/3 = 360, the point where
        // Widget places things.
        Graphic* g = ui->HitTest({640, 360});
        return g ? g->gameObject().name : "(nothing)";
    }

    std::unique_ptr<Engine> engine;
    UiSystem* ui = nullptr;
    // Plain pointers to objects the engine holds: a new engine makes them stale, so SetUp sets
    // every one again.
    GameObject *back = nullptr, *front = nullptr, *under = nullptr, *over = nullptr;
    Canvas *backCanvas = nullptr, *frontCanvas = nullptr;
};

TEST_F(HitOrderTest, FramesWithoutAChangeReuseTheGatheredGraphics) {
    ASSERT_EQ(AtCentre(), "Over");
    // Read after a first hit test, so the list is already gathered; from here even one rebuild in
    // the 30 frames would raise the count.
    const size_t builds = ui->hitListBuilds();
    test::RunFrames(*engine, 30);
    EXPECT_EQ(AtCentre(), "Over");
    EXPECT_EQ(ui->hitListBuilds(), builds);
}

TEST_F(HitOrderTest, EveryKindOfUiChangeIsSeenByTheNextClick) {
    struct Case {
        const char* change;
        std::function<void(HitOrderTest&)> apply;
        const char* atCentre;
    };
    const Case cases[] = {
        {"the covering object turned off", [](HitOrderTest& t) { t.over->SetActive(false); },
         "Under"},
        {"its canvas turned off", [](HitOrderTest& t) { t.frontCanvas->SetEnabled(false); },
         "Under"},
        {"its graphic turned off",
         [](HitOrderTest& t) { t.over->GetComponent<Graphic>()->SetEnabled(false); }, "Under"},
        {"it stops taking clicks",
         [](HitOrderTest& t) { t.over->GetComponent<Graphic>()->raycastTarget = false; },
         "Under"},
        {"it moved away",
         [](HitOrderTest& t) { t.over->GetComponent<RectTransform>()->anchoredPosition = {100, 100}; },
         "Under"},
        {"it was destroyed", [](HitOrderTest& t) { t.engine->DestroyImmediate(t.over); }, "Under"},
        // Before the frame's destroys run, a canvas on its way out is already not found.
        {"its canvas is going", [](HitOrderTest& t) { t.engine->Destroy(t.front); }, "Under"},
        {"the canvases swapped order", [](HitOrderTest& t) { t.backCanvas->sortingOrder = 2; },
         "Under"},
        {"a new widget on top", [](HitOrderTest& t) { t.Widget("New", t.front, 50, 50); }, "New"},
        {"the covered object moved on top",
         [](HitOrderTest& t) { t.under->transform().SetParent(&t.front->transform(), false); },
         "Under"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh engine for each change, since several destroy, move or disable what the next
        // case needs.
        SetUp();
        ASSERT_EQ(AtCentre(), "Over");
        c.apply(*this);
        // No frame has run since the change, so the hit test itself has to notice it.
        EXPECT_EQ(AtCentre(), c.atCentre) << "in the same frame";
        engine->RunFrame(1.0f / 60.0f);
        EXPECT_EQ(AtCentre(), c.atCentre) << "a frame later";
    }
}

}  // namespace
}  // namespace rh
