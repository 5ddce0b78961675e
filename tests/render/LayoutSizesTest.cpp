/*
 * Opens the real scenes at several screen sizes and checks where their buttons and rows end up.
 * For each pairing of size and step a new engine loads the scene, settles, opens a panel and
 * settles again; then the reachable buttons are collected and compared in pairs. The second test
 * measures the rows of the final panel after a win and after a loss, in canvas units.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/GameManager.h"
#include "game/SettingsMenu.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

struct ScreenSize {
    int width, height;
};
// A scene to load and what to do in it. The action runs after the scene has had a few frames, and
// the name marks failures in the trace.
struct Step {
    const char* name;
    int scene;
    std::function<void(Engine&)> show;  // opens the panel to look at (or nothing)
};

// Every button a click can reach, by name, with its rectangle in screen pixels.
std::vector<std::pair<std::string, Rect>> ReachableButtons(Engine& engine) {
    auto* ui = engine.System<UiSystem>();
    std::vector<std::pair<std::string, Rect>> out;
    for (Selectable* s : engine.FindObjectsOfType<Selectable>()) {
        auto* rt = s->gameObject().GetComponent<RectTransform>();
        // Buttons that cannot be clicked are left out, so those behind an open panel may lie under
        // its buttons without counting as an overlap.
        if (!rt || !s->isActiveAndEnabled() || !ui->CanClick(*s)) continue;
        std::string name = s->gameObject().name;
        // The parent's name is put in front, since buttons in different panels may share a name.
        if (Transform* p = s->transform().parent()) name = p->gameObject().name + "/" + name;
        out.emplace_back(name, rt->screenRect());
    }
    return out;
}

bool Overlap(const Rect& a, const Rect& b) {
    const float slack = 1.0f;  // touching edges are fine
    // Rectangles overlap when they share more than the slack on both axes. Spans 0 to 100 and 100
    // to 200 do not, as 101 is not below 100; spans 0 to 102 and 100 to 200 do.
    return a.xMin() + slack < b.xMax() && b.xMin() + slack < a.xMax() &&
           a.yMin() + slack < b.yMax() && b.yMin() + slack < a.yMax();
}

// The menu and the level with each of their panels, in portrait and landscape from
// 800 x 600 to 2560 x 1440: no two buttons a click reaches overlap, and each is on screen.
TEST(LayoutSizes, NoTwoReachableButtonsOverlapAtAnySize) {
    const ScreenSize sizes[] = {{800, 600}, {1280, 720}, {2560, 1440},
                                {600, 800}, {600, 1000}, {1440, 2560}};
    auto settings = [](Engine& e) { e.FindObjectOfType<SettingsMenu>()->Open(); };
    auto click = [](const char* name) {
        // The name is captured by value because the returned function runs after this call has
        // ended.
        return [name](Engine& e) { e.System<UiSystem>()->ClickObject(name); };
    };
    auto level = [](Engine& e) { return e.FindObjectOfType<GameManager>(); };
    const Step steps[] = {
        {"menu", 0, nullptr},
        {"menu settings", 0, settings},
        {"menu erase question", 0, click("Erase Button")},
        {"level", 1, nullptr},
        {"pause", 1, [&](Engine& e) { level(e)->PauseMenu(); }},
        {"pause settings", 1, [&](Engine& e) { level(e)->PauseMenu(), settings(e); }},
        {"won", 1, [&](Engine& e) { level(e)->WinEvnet.Invoke(); }},
        {"lost", 1, [&](Engine& e) { level(e)->LoseEvent.Invoke(); }},
    };
    for (const ScreenSize& size : sizes) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                         step.name);
            Settings s;
            s.Set("width", std::to_string(size.width));
            s.Set("height", std::to_string(size.height));
            // Asks for a free port for each engine rather than sharing a fixed one.
            s.Set("embedded-port", FreeLoopbackPort());
            std::unique_ptr<Engine> engine = MakeEngine(s);
            ASSERT_TRUE(engine->LoadSceneNow(step.scene));
            RunFrames(*engine, 3);
            if (step.show) step.show(*engine);
            // Gives the opened panel time to be laid out before its rectangles are read.
            RunFrames(*engine, 2);
            const auto buttons = ReachableButtons(*engine);
            // With an empty list the loops below would check nothing and pass.
            EXPECT_GE(buttons.size(), 2u);
            const Rect screen(0, 0, float(size.width), float(size.height));
            for (size_t i = 0; i < buttons.size(); ++i) {
                const Rect& r = buttons[i].second;
                EXPECT_TRUE(r.xMin() >= screen.xMin() - 1 && r.xMax() <= screen.xMax() + 1 &&
                            r.yMin() >= screen.yMin() - 1 && r.yMax() <= screen.yMax() + 1)
                    << buttons[i].first << " leaves the screen";
                // Starts after i, so a pair is compared once and a button is not compared with
                // itself.
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(Overlap(r, buttons[j].second))
                        << buttons[i].first << " overlaps " << buttons[j].first;
            }
        }
    }
}

}  // namespace
}  // namespace rh::test

namespace rh::test {
namespace {

// The final panel's rows follow one another at one spacing whatever is hidden: a lost level
// has no hole where NEXT LEVEL would be, and its card is that much shorter.
TEST(FinalPanelLayout, ShownRowsFollowOneAnotherWithoutAGap) {
    // Index 0 holds the height after a win, index 1 after a loss.
    float cardHeight[2] = {};
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        std::unique_ptr<Engine> engine = MakeEngine();
        ASSERT_TRUE(engine->LoadSceneNow(1));
        RunFrames(*engine, 3);
        auto* gm = engine->FindObjectOfType<GameManager>();
        if (win)
            gm->WinEvnet.Invoke();
        else
            gm->LoseEvent.Invoke();
        RunFrames(*engine, 2);
        std::vector<Rect> rows;
        // Listed from top to bottom, as the gap check needs. A row that is not found is passed
        // over, which leaves three after a loss.
        for (const char* row : {"Balance", "Next Level", "Buttons", "Ads Place"})
            if (GameObject* go = engine->Find(std::string("Canvas/Final Panel/Card/") + row))
                rows.push_back(go->GetComponent<RectTransform>()->canvasRect());
        ASSERT_EQ(rows.size(), win ? 4u : 3u);
        // Here y grows upwards, so the gap is the lower edge of one row minus the upper edge of
        // the next.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_NEAR(rows[i - 1].yMin() - rows[i].yMax(), 30.0f, 0.5f) << "below row " << i - 1;
        Rect card =
            engine->Find("Canvas/Final Panel/Card")->GetComponent<RectTransform>()->canvasRect();
        EXPECT_GT(rows.back().yMin(), card.yMin()) << "the last row stays on the card";
        cardHeight[win ? 0 : 1] = card.height;
    }
    // The lost card lacks one row of 120 and the spacing of 30 that goes with it, so it must be
    // 150 shorter.
    EXPECT_NEAR(cardHeight[0] - cardHeight[1], 120.0f + 30.0f, 0.5f);
}

}  // namespace
}  // namespace rh::test
