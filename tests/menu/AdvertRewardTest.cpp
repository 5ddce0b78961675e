#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

// The real level lost at 70 s, its final-panel advert (2 s) taken at 73 and closed by its X at
// 76; in the same frame or one of the next five, the player leaves the level.
struct Leave {
    const char* name;
    const char* steps;  // at time T
    int scene;          // where the player ends up
};

std::string Script(const Leave& leave, int framesAfterClose) {
    const double at = 76.0 + 0.1 * framesAfterClose;
    std::ostringstream s;
    s << "0.5 click Start Button\n73.0 click Ads Button\n76.0 click Advert Close\n";
    std::string steps = leave.steps;
    for (size_t pos; (pos = steps.find("T+")) != std::string::npos;) {
        size_t end = steps.find(' ', pos);
        double extra = std::stod(steps.substr(pos + 2, end - pos - 2));
        std::ostringstream t;
        t.precision(6);
        t << std::fixed << at + extra;
        steps.replace(pos, end - pos, t.str());
    }
    s << steps << "80.0 quit\n";
    return s.str();
}

class AdvertReward : public ::testing::Test {
protected:
    // Returns the coins the advert added to the saved balance; `loads` counts the scene loads
    // after the level was lost and `scene` is where the run ended.
    int Play(const std::string& script, int& loads, int& scene) {
        TempDir dir;
        dir.Write("run.script", script);
        Settings s;
        s.Set("script", (dir.path() / "run.script").string());
        s.Set("ads-duration", "2");
        s.Set("seed", "3");
        s.Set("server", "");
        s.Set("embedded-port", FreeLoopbackPort());
        s.Set("data-dir", (dir.path() / "data").string());
        auto engine = MakeEngine(s);
        PlayerPrefs& prefs = *engine->System<PlayerPrefs>();
        prefs.SetInt("Coin", 10);
        prefs.SetFloat("AdsTimer", 0.0f);
        EXPECT_TRUE(engine->LoadSceneNow(0));
        int before = -1, loadsBefore = 0;
        for (int i = 0; i < 2000 && !engine->QuitRequested(); ++i) {
            engine->RunFrame(0.1f);
            if (before < 0 && engine->time().unscaledTime >= 72.5f) {
                before = prefs.GetInt("Coin");
                loadsBefore = engine->scenes().LoadCount();
            }
        }
        EXPECT_TRUE(engine->QuitRequested()) << "the script ran to its end";
        loads = engine->scenes().LoadCount() - loadsBefore;
        scene = engine->scenes().ActiveSceneIndex();
        // What reached the file, not only the memory.
        engine.reset();
        PlayerPrefs saved(dir.path() / "data" / "prefs.sqlite");
        return saved.GetInt("Coin") - before;
    }
};

TEST_F(AdvertReward, WatchedAdvertPaysWhateverTheSameAndNextFramesDo) {
    const Leave leaves[] = {
        {"R", "T+0 press <Keyboard>/r\nT+0.05 release <Keyboard>/r\n", 1},
        {"Replay", "T+0 click Replay\n", 1},
        {"Main Menu", "T+0 click Main Menu\n", 0},
    };
    for (const Leave& leave : leaves) {
        for (int frame = 0; frame <= 5; ++frame) {
            SCOPED_TRACE(std::string(leave.name) + " " + std::to_string(frame) +
                         " frames after the X");
            int loads = 0, scene = -1;
            EXPECT_EQ(Play(Script(leave, frame), loads, scene), 50);
            EXPECT_EQ(loads, 1) << "the level was left once";
            EXPECT_EQ(scene, leave.scene);
        }
    }
}

}  // namespace
}  // namespace rh::test
