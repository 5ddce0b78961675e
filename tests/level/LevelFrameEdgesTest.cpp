#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/GameManager.h"
#include "game/ScoreManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "tests/level/LevelTestKit.h"

namespace rh {
namespace {

// Stepped after every other facility, so it sees each frame as it was drawn.
class DrawnFrames : public EngineSystem {
public:
    struct Frame {
        bool loadingPanel;
        int loads;
        std::string levelLabel;
    };
    std::vector<Frame> frames;
    void EndFrame() override {
        Engine& e = engine();
        std::string label = "<none>";
        for (Text* t : e.FindObjectsOfType<Text>(true))
            if (t->gameObject().name == "Level") label = t->text;
        frames.push_back({e.Find("UI/Loading Panel") != nullptr, e.scenes().LoadCount(), label});
    }
};

class LevelFrameEdges : public ::testing::Test {
protected:
    void SetUp() override { assets.Scenes(); }
    void Enter(int level) {
        engine = assets.MakeEngine();
        engine->System<PlayerPrefs>()->SetInt("Level", level);
        ASSERT_TRUE(engine->LoadSceneNow(1));
        engine->RunFrame(0.1f);
        gm = engine->FindObjectOfType<GameManager>();
        sm = engine->FindObjectOfType<ScoreManager>();
        ASSERT_TRUE(gm && sm);
    }
    bool Shown(const std::string& path) { return engine->Find(path) != nullptr; }
    ScriptedInput& pad() { return engine->System<InputSystem>()->scripted(); }

    test::LevelAssets assets;
    std::unique_ptr<Engine> engine;
    GameManager* gm = nullptr;
    ScoreManager* sm = nullptr;
};

// The countdown's last frame and a pause in that same frame, by the pad (during the
// frame's updates) or by the on-screen button (before them): one state, never both.
TEST_F(LevelFrameEdges, PauseInTheCountdownsLastFrameGivesOneState) {
    struct Case {
        const char* name;
        std::function<void()> pause;
    } cases[] = {
        {"pad", [this] { pad().Press("<Gamepad>/start"); }},
        {"button", [this] { engine->Post([gm = gm] { gm->PauseMenu(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(0);
        sm->timer = 0.05f;  // the next frame of 0.1 s ends the countdown
        c.pause();
        engine->RunFrame(0.1f);
        pad().Release("<Gamepad>/start");
        engine->RunFrame(0.1f);
        EXPECT_NE(GameManager::isPause, gm->isFinal) << "paused or ended, not both";
        EXPECT_EQ(Shown("UI/Pause Panel"), GameManager::isPause);
        EXPECT_EQ(Shown("UI/Final Panel"), gm->isFinal);
        if (GameManager::isPause) {
            test::RunFor(*engine, 2.0f);
            EXPECT_FALSE(gm->isFinal) << "no loss while paused";
            gm->PauseMenu();  // Continue
            EXPECT_FALSE(GameManager::isPause);
            test::RunFor(*engine, 0.3f);
        }
        EXPECT_TRUE(gm->isFinal);
        EXPECT_FALSE(GameManager::isPause);
        EXPECT_FALSE(Shown("UI/Pause Panel"));
        // The ended level plays on: the advert bonus sounds half a second later.
        sm->FinalTotalCoinUIAnimEvent.Invoke();
        test::RunFor(*engine, 1.0f);
        EXPECT_EQ(engine->Find("Bonus SFX")->GetComponent<AudioSource>()->playCount(), 1);
    }
}

TEST_F(LevelFrameEdges, AdvertPlayTimeCountsALongFrameWhole) {
    Enter(0);
    const float adsTimer = gm->adsTimer, timer = sm->timer;
    engine->RunFrame(2.5f);  // a stall: the game steps 0.1 s, the player waited 2.5
    EXPECT_NEAR(sm->timer, timer - 0.1f, 1e-4f);
    EXPECT_NEAR(gm->adsTimer, adsTimer + 2.5f, 1e-4f);
}

TEST_F(LevelFrameEdges, LoadingPanelIsDrawnBeforeTheLoadAndTheNewSceneOnlyOnceStarted) {
    Enter(2);
    auto* drawn = engine->AddSystem(std::make_unique<DrawnFrames>());
    const int loads = engine->scenes().LoadCount();
    engine->Post([gm = gm] { gm->Replay(); });  // the final panel's Replay button
    engine->RunFrame(0.1f);
    engine->RunFrame(0.1f);
    ASSERT_EQ(drawn->frames.size(), 2u);
    EXPECT_TRUE(drawn->frames[0].loadingPanel) << "the leaving frame shows the cover";
    EXPECT_EQ(drawn->frames[0].loads, loads) << "and is drawn before the load";
    EXPECT_EQ(drawn->frames[1].loads, loads + 1);
    EXPECT_FALSE(drawn->frames[1].loadingPanel);
    EXPECT_EQ(drawn->frames[1].levelLabel, "Level 2") << "the new scene is drawn started";
}

}  // namespace
}  // namespace rh
