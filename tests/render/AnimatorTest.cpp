/*
 * Loads a template with two tweens from a temporary asset folder, runs frames of 0.025 s and reads
 * the results off the object. One tween colours the image while a bool parameter is set; the other
 * scales the object up when it is enabled. A separate test gives a tween a bad property and looks
 * for the complaint in the log.
 */
#include <gtest/gtest.h>

#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("resources/Buy.json", R"({
          "name": "Buy",
          "components": [
            {"type": "RectTransform"},
            {"type": "Image", "fields": {"color": [1, 1, 1, 1]}},
            {"type": "Animator", "fields": {"tweens": [
              {"parameter": "Red", "property": "color", "to": [1, 0, 0, 1], "duration": 0.1,
               "mode": "hold", "ease": "linear"},
              {"parameter": "", "property": "scale", "from": 0, "to": 1, "duration": 0.5,
               "mode": "once", "ease": "linear"}]}}]})");
        Settings s;
        s.Set("assets", dir.str());
        engine = test::MakeEngine(s);
        const Template* t = engine->assets().Load<Template>("Buy");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them.
        ASSERT_NE(t, nullptr);
        go = engine->Instantiate(*t);
        ASSERT_NE(go, nullptr);
        anim = go->GetComponent<Animator>();
        image = go->GetComponent<Image>();
    }
    void Frames(int n) { test::RunFrames(*engine, n, 0.025f); }

    // Declared before the engine, so the engine that reads its assets from here is destroyed
    // first.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    GameObject* go = nullptr;
    Animator* anim = nullptr;
    Image* image = nullptr;
};

TEST_F(AnimatorTest, BoolParameterDrivesTheRedFlashAndBack) {
    EXPECT_FALSE(anim->GetBool("Red"));
    anim->SetBool("Red", true);
    Frames(2);  // half of the 0.1 s tween
    EXPECT_NEAR(image->color.g, 0.5f, 0.02f);
    // Red is 1 in both the rest colour and the target, so green is the channel that shows
    // progress.
    EXPECT_EQ(image->color.r, 1.0f);
    // Five frames make 0.125 s, past the 0.1 s duration: the colour must stay on the target, not
    // return by itself.
    Frames(3);
    EXPECT_EQ(image->color, Color(1, 0, 0, 1));
    anim->SetBool("Red", false);
    Frames(1);
    EXPECT_NEAR(image->color.g, 0.25f, 0.02f);  // on its way back to the rest colour
    Frames(4);
    EXPECT_EQ(image->color, Color(1, 1, 1, 1));

    // Setting the same value again starts nothing.
    anim->SetBool("Red", false);
    Frames(1);
    EXPECT_EQ(image->color, Color(1, 1, 1, 1));
}

TEST_F(AnimatorTest, PopInPlaysOnEnableAndFollowsGameTime) {
    Frames(10);  // 0.25 s of 0.5
    EXPECT_NEAR(go->transform().localScale().x, 0.5f, 0.03f);
    engine->time().timeScale = 0.0f;  // a paused game holds the tween
    Frames(10);
    EXPECT_NEAR(go->transform().localScale().x, 0.5f, 0.03f);
    engine->time().timeScale = 1.0f;
    // Running time is now 22 frames or 0.55 s, just past the 0.5 s duration. The paused frames
    // must not count towards it.
    Frames(12);
    EXPECT_EQ(go->transform().localScale(), Vector3(1.0f));
    EXPECT_FALSE(anim->isAnimating());
    // Shown again, it pops in again.
    go->SetActive(false);
    go->SetActive(true);
    // No frame has run since the object was enabled, so the start value must be applied at once;
    // otherwise the object could show at full size first.
    EXPECT_EQ(go->transform().localScale(), Vector3(0.0f));
    EXPECT_TRUE(anim->isAnimating());
}

TEST(AnimatorData, BadTweensNameTheField) {
    test::TempDir dir;
    dir.Write("resources/Bad.json", R"({"components": [{"type": "Animator", "fields": {"tweens": [
        {"parameter": "Red", "property": "colour", "to": [1, 0, 0]}]}}]})");
    Settings s;
    s.Set("assets", dir.str());
    auto engine = test::MakeEngine(s);
    const Template* t = engine->assets().Load<Template>("Bad");
    // The bad field may be refused while loading or while instantiating; the test accepts either.
    if (t) {
        EXPECT_EQ(engine->Instantiate(*t), nullptr);
    }
    // One log line has to hold the template, the field and the key together; finding them spread
    // over several lines does not count.
    bool named = false;
    for (auto& line : engine->log().Lines())
        named |= line.text.find("Bad") != std::string::npos &&
                 line.text.find("tweens") != std::string::npos &&
                 line.text.find("property") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace rh
