/*
 * Tests two screen helpers: one that fits a UI rectangle to the screen's safe area, and one that
 * builds a screenshot's file name from a time. The first runs on a fresh engine for each screen
 * size, while the second is a plain function of its argument and needs no engine.
 */
#include <gtest/gtest.h>

#include "platform/core/ConstructionBatch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "services/ScreenSafeArea.h"
#include "services/ScreenShot.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The safe area is given as x, y, width, height in pixels. For "120,0,2160,1080" on a 2400 x 1080
// screen the anchors run from 120 / 2400 = 0.05 to (120 + 2160) / 2400 = 0.95 across, and from 0
// to 1 in height.
TEST(ScreenSafeAreaTest, AnchorsAreTheSafeAreaAsFractionsOfTheScreen) {
    struct Case {
        const char* width;
        const char* height;
        const char* safeArea;  // null: no notch
        Vector2 min, max;
    } cases[] = {
        {"1280", "720", nullptr, {0, 0}, {1, 1}},
        {"2400", "1080", "0,0,2400,1080", {0, 0}, {1, 1}},
        {"2400", "1080", "120,0,2160,1080", {0.05f, 0}, {0.95f, 1}},
        {"1080", "2400", "0,80,1080,2200", {0, 80.0f / 2400}, {1, 2280.0f / 2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.safeArea ? c.safeArea : "no notch");
        Settings s;
        s.Set("width", c.width);
        s.Set("height", c.height);
        if (c.safeArea) s.Set("safe-area", c.safeArea);
        auto engine = MakeEngine(s);
        RectTransform* rect = nullptr;
        ScreenSafeArea* safe = nullptr;
        {
            ConstructionBatch batch(*engine);
            GameObject* canvas = engine->CreateGameObject("Canvas");
            canvas->AddComponent<Canvas>();
            GameObject* root = engine->CreateGameObject("Safe Area", canvas);
            rect = root->AddComponent<RectTransform>();
            safe = root->AddComponent<ScreenSafeArea>();
        }
        // No frame has run, so the rectangle must be found and its anchors set by the time the
        // batch closes.
        EXPECT_EQ(safe->rectTransform.get(), rect);
        EXPECT_NEAR(rect->anchorMin.x, c.min.x, 1e-5f);
        EXPECT_NEAR(rect->anchorMin.y, c.min.y, 1e-5f);
        EXPECT_NEAR(rect->anchorMax.x, c.max.x, 1e-5f);
        EXPECT_NEAR(rect->anchorMax.y, c.max.y, 1e-5f);
        EXPECT_EQ(safe->minAnchore, rect->anchorMin);
        EXPECT_EQ(safe->maxAnchore, rect->anchorMax);
    }
}

// The tm fields count years from 1900 and months from 0, so month 11 is written as 12. The year is
// left out of the name.
TEST(ScreenShotTest, FileNameIsMonthDayAndTimeInTwoDigits) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;  // December
    t.tm_mday = 18;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(ScreenShot::FileName(t), "Image-12-18-14-05-09.png");
    // The smallest values show the zero padding: month 0 becomes 01 and midnight becomes 00-00-00.
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    EXPECT_EQ(ScreenShot::FileName(t), "Image-01-02-00-00-00.png");
}

}  // namespace
}  // namespace rh::test
