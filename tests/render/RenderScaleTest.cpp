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

// Frames that cost their share of the pixels, `full` at full size, for `seconds`.
std::vector<size_t> FeedScaled(RenderScale& s, float full, float seconds) {
    std::vector<size_t> levels;
    for (float t = 0.0f; t < seconds;) {
        const float frame = full * s.scale() * s.scale();
        t += frame;
        if (s.Frame(frame)) levels.push_back(s.level());
    }
    return levels;
}

// Slow frames until the view is at half the pixels; the time at that size starts there.
void ToHalf(RenderScale& s) {
    for (int i = 0; i < 1000 && s.level() + 1 < RenderScale::kLevelCount; ++i) s.Frame(kSlow);
}

TEST(RenderScale, AutoGoesDownToTheSizeThatWouldFitAndBackUpWhenThereIsRoom) {
    // Frames that cost their share of the pixels, of a length at full size: the size it
    // settles at, after one quick first decision.
    struct Case {
        float full;
        size_t level;
    };
    const Case cases[] = {
        {0.0185f, 1},  // 0.7 of the pixels: 13 ms, fits
        {kSlow, 2},    // 0.7: 17.5 ms, too slow; 0.5: 12.5 ms
        {0.05f, 2},    // nothing fits: half the pixels at the least
    };
    for (const Case& c : cases) {
        RenderScale s;
        EXPECT_EQ(s.mode(), RenderScale::Mode::Auto);
        EXPECT_EQ(s.scale(), 1.0f);
        EXPECT_NEAR(UntilChange(s, c.full), RenderScale::kFirstWindow * c.full, 0.001f)
            << "the first decision is quick, frame " << c.full;
        EXPECT_EQ(s.level(), c.level) << "frame " << c.full;
        EXPECT_TRUE(FeedScaled(s, c.full, RenderScale::kFirstTry - 1.0f).empty())
            << "settled, frame " << c.full;
    }
    RenderScale s;
    ToHalf(s);
    ASSERT_NEAR(s.scale() * s.scale(), 0.5f, 0.001f) << "half the pixels at the least";
    EXPECT_EQ(Feed(s, kFast, 2.0f), (std::vector<size_t>{1, 0})) << "up one size a decision";
    EXPECT_EQ(s.scale(), 1.0f);
}

TEST(RenderScale, FramesThatWouldNotFitAboveKeepTheSize) {
    RenderScale s;
    ToHalf(s);
    ASSERT_EQ(s.level(), 2u);
    // 14 ms at half the pixels would be 19.6 ms at 0.7 of them: over the budget.
    EXPECT_TRUE(Feed(s, 0.014f, RenderScale::kFirstTry - 1.0f).empty());
}

TEST(RenderScale, AtTheBudgetItTriesLargerAndWaitsLongerAfterATryThatMissed) {
    RenderScale s;
    ToHalf(s);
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
    ToHalf(back);
    back.SetMode(RenderScale::Mode::Full);
    EXPECT_EQ(back.scale(), 1.0f) << "full at once";
}

}  // namespace
}  // namespace rh
