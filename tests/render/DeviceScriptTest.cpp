/*
 * Checks the device settings and the scripted runs that drive the engine from a text file. The
 * device tests parse safe areas, then start engines with good and bad settings and read the result
 * back. The script tests first parse a text directly for its steps and error messages, then run a
 * script through an engine, where its steps must reach the keyboard state, a button and the quit
 * request in the right frames.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/device/Device.h"
#include "platform/device/ScriptPlayer.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

TEST(DeviceFacility, SafeAreaSettings) {
    struct Case {
        const char* text;
        bool ok;
        Rect rect;
    };
    // The refused texts have too few or too many numbers, no numbers, zero width, a negative
    // offset, or characters after the last number.
    const Case cases[] = {
        {"0,0,1280,720", true, {0, 0, 1280, 720}},
        {"44,0,1192,720", true, {44, 0, 1192, 720}},
        {"10.5,20,100,200", true, {10.5f, 20, 100, 200}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"a,b,c,d", false, {}},
        {"0,0,0,720", false, {}},
        {"-5,0,100,100", false, {}},
        {"1,2,3,4px", false, {}},
    };
    for (const Case& c : cases) {
        Rect r;
        EXPECT_EQ(Device::ParseSafeArea(c.text, r), c.ok) << c.text;
        // The rectangle is compared for accepted text alone; what a refused text leaves in it is
        // not part of the check.
        if (c.ok) {
            EXPECT_EQ(r, c.rect) << c.text;
        }
    }

    auto plain = test::MakeEngine();
    Device* d = plain->System<Device>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->screenWidth(), 1280);
    EXPECT_EQ(d->screenHeight(), 720);
    EXPECT_EQ(d->safeArea(), Rect(0, 0, 1280, 720));  // a desktop has no notch

    Settings s;
    s.Set("safe-area", "88,0,1104,720");
    s.Set("no-internet", "1");
    auto notched = test::MakeEngine(s);
    EXPECT_EQ(notched->System<Device>()->safeArea(), Rect(88, 0, 1104, 720));
    EXPECT_EQ(notched->System<Device>()->internetReachability(), NetworkReachability::NotReachable);

    // A bad value does not stop the engine from starting: it falls back to the full screen and
    // reports the problem once.
    Settings bad;
    bad.Set("safe-area", "notch");
    auto fallback = test::MakeEngine(bad);
    EXPECT_EQ(fallback->System<Device>()->safeArea(), Rect(0, 0, 1280, 720));
    EXPECT_EQ(fallback->log().Count("--safe-area \"notch\": expected x,y,w,h in pixels (w and h "
                                    "above 0); using the full screen"),
              1);
}

TEST(DeviceFacility, QuitAndHeadlessUrls) {
    auto e = test::MakeEngine();
    Device* d = e->System<Device>();
    d->OpenURL("https://example.invalid/store");
    EXPECT_TRUE(
        e->log().Contains("Open URL (headless, not opened): https://example.invalid/store"));
    EXPECT_FALSE(e->QuitRequested());
    // Quit raises a request that the frame loop reads; the engine object stays usable.
    d->Quit();
    EXPECT_TRUE(e->QuitRequested());
}

TEST(ScriptedRuns, ParseReportsBadLinesByNumber) {
    std::vector<std::string> errors;
    auto steps = ScriptPlayer::Parse(R"(# a run
0 press <Keyboard>/space
0.5 release <Keyboard>/space
1 click Start Button
1.5 type Ada
2 key backspace
2.5 screenshot shots/menu.png 2
x press <Keyboard>/a
3 jump
3 key escape
3 screenshot a.png 9
1 quit
4 quit
)",
                                     "run.txt", errors);
    // Fatal on purpose, since the lines below index up to the seventh step.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[2].kind, ScriptStep::Kind::Click);
    EXPECT_EQ(steps[2].arg, "Start Button");  // names may hold spaces
    EXPECT_EQ(steps[5].arg, "shots/menu.png");
    EXPECT_EQ(steps[5].superSize, 2);
    EXPECT_EQ(steps[6].kind, ScriptStep::Kind::Quit);
    EXPECT_EQ(steps[6].time, 4.0);
    std::vector<std::string> expected = {
        "run.txt:8: expected a time in seconds first, got \"x\"",
        "run.txt:9: unknown step \"jump\"",
        "run.txt:10: key must be backspace, delete, left, right, home, end or enter",
        "run.txt:11: screenshot size must be a whole number from 1 to 8",
        "run.txt:12: steps must be in time order"};
    EXPECT_EQ(errors, expected);
}

// Records what a behaviour sees during its own update, which shows whether a script step took
// effect before or after the updates of that frame.
class Presses : public Behaviour {
public:
    std::vector<std::pair<int64_t, bool>> seen;  // frame, space held
    void Update() override {
        auto* input = engine().System<InputSystem>();
        seen.push_back({time().frameCount, input->IsControlPressed("<Keyboard>/space")});
    }
};

TEST(ScriptedRuns, StepsDriveKeysWidgetsAndQuit) {
    test::TempDir dir;
    dir.Write("run.txt",
              "0.05 press <Keyboard>/space\n0.1 release <Keyboard>/space\n"
              "0.1 click Play\n0.15 press <Keyboard>/nokey\n0.2 quit\n");
    Settings s;
    s.Set("script", (dir.path() / "run.txt").string());
    auto e = test::MakeEngine(s);
    GameObject* canvas = e->CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* play = e->CreateGameObject("Play", canvas);
    play->AddComponent<RectTransform>();
    play->AddComponent<Image>();
    int clicks = 0;
    play->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    auto* probe = e->CreateGameObject("Probe")->AddComponent<Presses>();
    int frames = 0;
    // The cap ends the test if the script does not ask to quit.
    while (!e->QuitRequested() && frames < 100) {
        e->RunFrame(0.05f);
        ++frames;
    }
    // At 0.05 s a frame, the press falls in frame 1, the release and click in frame 2, the unknown
    // key in frame 3 and the quit in frame 4. The quitting frame still runs its updates, so the
    // probe also has four entries.
    EXPECT_EQ(frames, 4);
    ASSERT_EQ(probe->seen.size(), 4u);
    EXPECT_TRUE(probe->seen[0].second);  // pressed at 0.05 s: seen in that frame
    EXPECT_FALSE(probe->seen[1].second);
    EXPECT_EQ(clicks, 1);
    bool reported = false;
    for (auto& line : e->log().Lines())
        reported |= line.text.find("Script line 4") != std::string::npos;
    EXPECT_TRUE(reported);

    // With an unreadable script the engine still starts and logs the path.
    Settings missing;
    missing.Set("script", (dir.path() / "none.txt").string());
    auto m = test::MakeEngine(missing);
    EXPECT_TRUE(
        m->log().Contains("Script " + (dir.path() / "none.txt").string() + " cannot be read"));
}

}  // namespace
}  // namespace rh
