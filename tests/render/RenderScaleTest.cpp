#include <gtest/gtest.h>

#include <vector>

#include "platform/render/RenderScale.h"

namespace rh {
namespace {

// Feeds `seconds` of frames of one length; the levels seen after each decision.
std::vector<size_t> Feed(RenderScale& s, float frame, float seconds) {
    std::vector<size_t> levels;
    for (float t = 0.0f; t < seconds; t += frame)
        if (s.Frame(frame)) levels.push_back(s.level());
    return levels;
}

// Seconds of frames of one length until the scale changes (at most a minute).
float UntilChange(RenderScale& s, float frame) {
    float t = 0.0f;
    while (t < 60.0f) {
        t += frame;
        if (s.Frame(frame)) break;
    }
    return t;
}

constexpr float kSlow = 1.0f / 40.0f;  // misses the budget at every size
constexpr float kFast = 1.0f / 200.0f;

TEST(RenderScale, AutoStepsDownWhileFramesMissAndBackUpWhenThereIsRoom) {
    RenderScale s;
    EXPECT_EQ(s.mode(), RenderScale::Mode::Auto);
    EXPECT_EQ(s.scale(), 1.0f);
    EXPECT_EQ(Feed(s, kSlow, 5.0f), (std::vector<size_t>{1, 2})) << "one step per decision";
    EXPECT_NEAR(s.scale() * s.scale(), 0.5f, 0.001f) << "half the pixels at the least";
    EXPECT_EQ(Feed(s, kFast, 2.0f), (std::vector<size_t>{1, 0}));
    EXPECT_EQ(s.scale(), 1.0f);
}

TEST(RenderScale, FramesThatWouldNotFitAboveKeepTheSize) {
    RenderScale s;
    Feed(s, kSlow, 2.0f);
    ASSERT_EQ(s.level(), 2u);
    // 14 ms at half the pixels would be 19.6 ms at 0.7 of them: over the budget.
    EXPECT_TRUE(Feed(s, 0.014f, RenderScale::kFirstTry - 1.0f).empty());
}

TEST(RenderScale, AtTheBudgetItTriesLargerAndWaitsLongerAfterATryThatMissed) {
    RenderScale s;
    Feed(s, kSlow, 2.0f);
    ASSERT_EQ(s.level(), 2u);
    // At the budget (as under vsync) nothing says there is room: only the try goes up.
    const float atBudget = RenderScale::kBudget;
    const float firstTry = UntilChange(s, atBudget);
    EXPECT_NEAR(firstTry, RenderScale::kFirstTry, 0.6f);
    EXPECT_EQ(s.level(), 1u);
    EXPECT_EQ(Feed(s, kSlow, 0.8f), (std::vector<size_t>{2})) << "the try missed";
    EXPECT_NEAR(UntilChange(s, atBudget), 2.0f * RenderScale::kFirstTry, 0.6f);
    EXPECT_EQ(s.level(), 1u);
    Feed(s, atBudget, 0.6f);  // this try holds
    EXPECT_EQ(Feed(s, kSlow, 0.8f), (std::vector<size_t>{2}));
    EXPECT_NEAR(UntilChange(s, atBudget), 2.0f * RenderScale::kFirstTry, 0.6f)
        << "a try that held does not lengthen the wait";
}

TEST(RenderScale, FullNeverShrinksAndHitchesSayNothing) {
    RenderScale full;
    full.SetMode(RenderScale::Mode::Full);
    EXPECT_TRUE(Feed(full, kSlow, 5.0f).empty());
    EXPECT_EQ(full.scale(), 1.0f);

    RenderScale hitches;
    EXPECT_TRUE(Feed(hitches, 0.5f, 60.0f).empty()) << "a load's long frames are not the view";

    RenderScale back;
    Feed(back, kSlow, 2.0f);
    back.SetMode(RenderScale::Mode::Full);
    EXPECT_EQ(back.scale(), 1.0f) << "full at once";
}

}  // namespace
}  // namespace rh
