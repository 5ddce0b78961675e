#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/EmojiManager.h"
#include "game/GameManager.h"
#include "game/ScoreManager.h"
#include "game/SoundManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "tests/level/LevelTestKit.h"

namespace rh {
namespace {

using test::LevelAssets;

// googletest builds a new fixture for each test. Within one test Enter may run in a loop: it
// replaces the engine and looks up gm and sm again.
class LevelSession : public ::testing::Test {
protected:
    void SetUp() override { assets.Scenes(); }

    // Saves `prefs`, enters scene 1 and runs its first frame.
    void Enter(int level, int coins = 0, int car = 0, float adsTimer = 0.0f) {
        engine = assets.MakeEngine();
        // The prefs go in before the scene loads because the session starts from them. All four
        // are written each time, so a looped case inherits nothing from the one before.
        prefs().SetInt("Level", level);
        prefs().SetInt("Coin", coins);
        prefs().SetInt("Car", car);
        prefs().SetFloat("AdsTimer", adsTimer);
        ASSERT_TRUE(engine->LoadSceneNow(1));
        engine->RunFrame(0.1f);
        gm = engine->FindObjectOfType<GameManager>();
        sm = engine->FindObjectOfType<ScoreManager>();
        ASSERT_TRUE(gm && sm);
        // Counts from after the first frame. Enter does not reset the count, so a test that reads
        // it should enter only once.
        gm->LoseEvent.AddListener([this] { ++losses; });
    }
    PlayerPrefs& prefs() { return *engine->System<PlayerPrefs>(); }
    bool Shown(const std::string& path) {
        GameObject* go = engine->Find(path);
        return go != nullptr;  // Find sees active objects only
    }
    bool ActiveSelf(const std::string& name) {
        // Goes through the engine's object list because Find would not return an inactive object.
        // A name with no match also gives false.
        for (auto& go : engine->objects())
            if (go->name == name) return go->activeSelf();
        return false;
    }
    std::string TextOf(const std::string& path) {
        // Compares the object's bare name, such as "Balance", not a path through its parents.
        for (Text* t : engine->FindObjectsOfType<Text>(true))
            if (t->gameObject().name == path) return t->text;
        return "<none>";
    }
    // One frame sees the control down and a second sees it up, so the next Press counts as new.
    // Each call uses up 0.2 s.
    void Press(const char* control) {
        engine->System<InputSystem>()->scripted().Press(control);
        engine->RunFrame(0.1f);
        engine->System<InputSystem>()->scripted().Release(control);
        engine->RunFrame(0.1f);
    }
    std::vector<std::string> EmojiNames() {
        std::vector<std::string> out;
        Transform& host = engine->FindObjectOfType<EmojiManager>()->transform();
        for (Transform* c : host.children()) out.push_back(c->gameObject().name);
        return out;
    }

    // Members are destroyed in reverse order, so the engine goes before the asset folder it was
    // made on.
    LevelAssets assets;
    std::unique_ptr<Engine> engine;
    GameManager* gm = nullptr;
    ScoreManager* sm = nullptr;
    int losses = 0;
};

// Saved 2 and -1 give car 0 with a warning, while a saved 0 gives the same car without one, so
// only the log tells a fallback from a real choice.
TEST_F(LevelSession, SpawnsTheSavedCarAndFallsBackToCarZero) {
    struct Case {
        int saved;
        const char* spawned;
        bool warns;
    } cases[] = {{1, "Fixture Car 1", false},
                 {0, "Fixture Car 0", false},
                 {2, "Fixture Car 0", true},
                 {-1, "Fixture Car 0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("saved car " + std::to_string(c.saved));
        Enter(0, 0, c.saved);
        GameObject* car = gm->player();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->name, c.spawned);
        EXPECT_EQ(engine->FindGameObjectsWithTag("Player").size(), 1u);
        bool warned = false;
        for (const auto& l : engine->log().Lines())
            warned |= l.level == Log::Level::Warning && l.text.find("\"Car\"") != std::string::npos;
        EXPECT_EQ(warned, c.warns);
        // The road was built before the session started.
        ASSERT_TRUE(gm->root);
        EXPECT_EQ(gm->rootCount, 1 + 1 + 4 * 2);
    }
}

// The length is 70 + 10 * level seconds, so level 1 gives 80. Length and label both stop at level
// 150, with 70 + 1500 = 1570, but the saved level must stay 151.
TEST_F(LevelSession, CountdownLengthAndLabel) {
    struct Case {
        int level;
        float seconds;
        const char* label;
    } cases[] = {
        {0, 70, "Level 0"}, {1, 80, "Level 1"}, {150, 1570, "Level 150"}, {151, 1570, "Level 150"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Enter(c.level);
        EXPECT_NEAR(sm->timer, c.seconds - 0.1f, 1e-3f);
        EXPECT_EQ(TextOf("Level"), c.label);
        EXPECT_TRUE(Shown("Level"));
        // Enter has used 0.1 s, so the label is checked at 1.9 s and then at 2.3 s, on either side
        // of its 2 seconds.
        test::RunFor(*engine, 1.8f);
        EXPECT_TRUE(Shown("Level"));
        test::RunFor(*engine, 0.4f);
        EXPECT_FALSE(Shown("Level")) << "the label goes after 2 seconds";
        EXPECT_EQ(prefs().GetInt("Level"), c.level);
    }
}

// Time is rounded to the nearest second before it is split, so 59.5 becomes 60 and shows 01:00,
// not 00:60. Negative time shows as zero, and minutes may pass two digits, as there are no hours:
// 6000 / 60 = 100.
TEST(ScoreManagerFormat, TimerShowsMinutesAndSeconds) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{0, "00:00"},    {9, "00:09"},    {59, "00:59"},  {60, "01:00"},
                 {80, "01:20"},   {150, "02:30"},  {180, "03:00"}, {59.5f, "01:00"},
                 {0.4f, "00:00"}, {1570, "26:10"}, {-3, "00:00"},  {6000, "100:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(ScoreManager::FormatTimer(c.seconds), c.text) << c.seconds;
}

TEST_F(LevelSession, PauseFreezesCountdownAndPhysicsButNotAdvertTime) {
    Enter(0, 0, 0, 10.0f);
    int disabled = 0, enabled = 0;
    gm->DisableControl.AddListener([&] { ++disabled; });
    gm->EnableControl.AddListener([&] { ++enabled; });
    GameObject* car = gm->player();
    ASSERT_NE(car, nullptr);

    gm->PauseMenu();
    EXPECT_TRUE(GameManager::isPause);
    EXPECT_TRUE(Shown("UI/Pause Panel"));
    EXPECT_FALSE(Shown("UI/Mobile UI"));
    const float timer = sm->timer;
    const Vector3 carAt = car->transform().position();
    test::RunFor(*engine, 3.0f);
    EXPECT_FLOAT_EQ(sm->timer, timer);
    EXPECT_EQ(car->transform().position(), carAt) << "physics stands still while paused";
    // The advert clock runs on through the pause: 10 saved, 0.1 from Enter and 3.0 paused make
    // 13.1.
    EXPECT_NEAR(gm->adsTimer, 10.0f + 0.1f + 3.0f, 1e-3f);

    gm->PauseMenu();
    EXPECT_FALSE(GameManager::isPause);
    EXPECT_TRUE(Shown("UI/Mobile UI"));
    EXPECT_FALSE(Shown("UI/Pause Panel"));
    test::RunFor(*engine, 0.5f);
    EXPECT_NEAR(sm->timer, timer - 0.5f, 1e-3f);
    EXPECT_LT(car->transform().position().y, carAt.y);
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(enabled, 1);

    // The pause action works while playing, not after the end.
    Press("<Gamepad>/start");
    EXPECT_TRUE(GameManager::isPause);
    Press("<Gamepad>/buttonSouth");  // "Pause Continue"
    EXPECT_FALSE(GameManager::isPause);
    gm->WinEvnet.Invoke();
    Press("<Gamepad>/start");
    EXPECT_FALSE(GameManager::isPause);
}

TEST_F(LevelSession, TimeoutLosesOnceAndSavesTheCoins) {
    Enter(0, 40);
    for (int i = 0; i < 12; ++i) sm->AddScoreEvent.Invoke();
    // Level 0 lasts 70 s, so 71 s runs past its end. The coins are 40 saved plus 12 collected, 52.
    test::RunFor(*engine, 71.0f);
    EXPECT_EQ(losses, 1);
    test::RunFor(*engine, 5.0f);
    EXPECT_EQ(losses, 1) << "the timer stays at 0 without raising the loss again";
    EXPECT_EQ(sm->timer, 0.0f);
    EXPECT_EQ(prefs().GetInt("Coin"), 52);
    EXPECT_TRUE(gm->isFinal);
    EXPECT_FALSE(gm->isWin);
    EXPECT_TRUE(Shown("UI/Final Panel"));
    EXPECT_TRUE(Shown("UI/Final Panel/Lose Title"));
    EXPECT_FALSE(Shown("UI/Final Panel/Win Title"));
    EXPECT_FALSE(Shown("UI/Final Panel/Next Level"));
    EXPECT_FALSE(Shown("UI/Gameplay UI"));
    EXPECT_EQ(TextOf("Balance"), "52");
    EXPECT_EQ(engine->Find("Lose SFX")->GetComponent<AudioSource>()->playCount(), 1);

    auto emojis = EmojiNames();
    ASSERT_EQ(emojis.size(), 1u);
    EXPECT_EQ(emojis[0].rfind("Lose", 0), 0u);
    EXPECT_EQ(engine->FindObjectOfType<EmojiManager>()->transform().GetChild(0)->localScale(),
              Vector3(0.5f));

    // "Next Level" after a loss does nothing.
    const int loads = engine->scenes().LoadCount();
    Press("<Gamepad>/buttonSouth");
    EXPECT_EQ(prefs().GetInt("Level"), 0);
    EXPECT_EQ(engine->scenes().LoadCount(), loads);
}

TEST_F(LevelSession, WinSavesTheCoinsOnceAndStopsTheClock) {
    Enter(3, 40);
    for (int i = 0; i < 12; ++i) sm->AddScoreEvent.Invoke();
    EXPECT_EQ(engine->Find("Coin SFX")->GetComponent<AudioSource>()->playCount(), 12);
    gm->WinEvnet.Invoke();
    // The coins are saved within the event itself, before another frame runs. The same check after
    // the long run shows that the 12 are not added again.
    EXPECT_EQ(prefs().GetInt("Coin"), 52);
    const float timer = sm->timer;
    test::RunFor(*engine, 120.0f, 0.5f);
    EXPECT_EQ(prefs().GetInt("Coin"), 52);
    EXPECT_FLOAT_EQ(sm->timer, timer);
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(gm->isWin);
    EXPECT_TRUE(Shown("UI/Final Panel/Win Title"));
    EXPECT_TRUE(Shown("UI/Final Panel/Next Level"));
    EXPECT_TRUE(Shown("Win VFX"));
    EXPECT_FALSE(ActiveSelf("Timer"));
    EXPECT_FALSE(ActiveSelf("Coins"));
    EXPECT_FALSE(ActiveSelf("Coin Icon"));
    EXPECT_EQ(engine->Find("Win SFX")->GetComponent<AudioSource>()->playCount(), 1);
    auto emojis = EmojiNames();
    ASSERT_EQ(emojis.size(), 1u);
    EXPECT_EQ(emojis[0].rfind("Win", 0), 0u);

    // An advert bonus shows at once and sounds half a second later.
    prefs().SetInt("Coin", 102);
    sm->FinalTotalCoinUIAnimEvent.Invoke();
    engine->RunFrame(0.1f);
    EXPECT_EQ(TextOf("Balance"), "102");
    auto* bonus = engine->Find("Bonus SFX")->GetComponent<AudioSource>();
    // The frame above and this 0.3 s make 0.4 s, still short of the half second. The next 0.3 s
    // reaches 0.7 s.
    test::RunFor(*engine, 0.3f);
    EXPECT_EQ(bonus->playCount(), 0);
    test::RunFor(*engine, 0.3f);
    EXPECT_EQ(bonus->playCount(), 1);

    Press("<Gamepad>/buttonSouth");  // "Next Level"
    EXPECT_EQ(prefs().GetInt("Level"), 4);
}

// Menu and replay keep level 5, reset goes to 1 rather than 0, and NextLevel goes to 6 although
// this level has not been won.
TEST_F(LevelSession, LeavingSavesAdvertTimeAndLevel) {
    struct Case {
        const char* op;
        int scene;
        int level;
    } cases[] = {
        {"ReturnToMainMenu", 0, 5}, {"Replay", 1, 5}, {"NextLevel", 1, 6}, {"ResetLevels", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Enter(5, 0, 0, 30.0f);
        test::RunFor(*engine, 2.0f);
        prefs().SetFloat("AdsTimer", 0.0f);  // an advert meanwhile is overwritten
        const std::string op = c.op;
        if (op == "ReturnToMainMenu") gm->ReturnToMainMenu();
        if (op == "Replay") gm->Replay();
        if (op == "NextLevel") gm->NextLevel();
        if (op == "ResetLevels") gm->ResetLevels();
        EXPECT_TRUE(Shown("UI/Loading Panel"));
        const float expected = 30.0f + 0.1f + 2.0f;
        // Read before another frame runs, so the leaving call itself must do the saving. The
        // session's own 32.1 s replaces the 0 written above.
        EXPECT_NEAR(prefs().GetFloat("AdsTimer"), expected, 1e-3f);
        EXPECT_EQ(prefs().GetInt("Level"), c.level);
        engine->RunFrame(0.1f);
        EXPECT_EQ(engine->scenes().ActiveSceneIndex(), c.scene);
    }
}

TEST_F(LevelSession, BalancePiecesAreSetUprightOnReset) {
    Enter(0);
    Transform& root = gm->root->transform();
    // This piece gets its tag only after the level has started and is still set upright, so a late
    // tag counts. Which pieces are looked at is settled earlier: "Late" has the tag and the same
    // parent, yet keeps its tilt.
    root.GetChild(2)->gameObject().tag = "Balance";
    root.GetChild(2)->SetRotation(EulerDegrees(0, 0, 12));
    root.GetChild(3)->SetRotation(EulerDegrees(0, 0, 12));  // not a balance piece
    GameObject* late = engine->CreateGameObject("Late", gm->root.get());
    late->tag = "Balance";
    late->transform().SetRotation(EulerDegrees(0, 0, 12));
    gm->FixRotEvent.Invoke();
    EXPECT_EQ(root.GetChild(2)->rotation(), Quaternion(1, 0, 0, 0));
    EXPECT_NE(root.GetChild(3)->rotation(), Quaternion(1, 0, 0, 0));
    EXPECT_NE(late->transform().rotation(), Quaternion(1, 0, 0, 0)) << "added after the start";
}

TEST_F(LevelSession, OneMusicPlayerAcrossScenesSilentInTheMatch) {
    // Enter is not used here because it goes straight to scene 1, and the music has to start in
    // scene 0.
    engine = assets.MakeEngine();
    ASSERT_TRUE(engine->LoadSceneNow(0));
    engine->RunFrame(0.1f);
    Ref<SoundManager> first = SoundManager::Instance;
    ASSERT_TRUE(first);
    AudioSource* audio = first->gameObject().GetComponent<AudioSource>();
    // Scene 0 brings a music player of its own at each load. The extra one must be gone by the
    // check, with the first still playing at the same volume. LoadScene takes effect in the frames
    // that follow, so two are run before looking.
    for (int scene : {1, 0, 1, 0}) {
        engine->scenes().LoadScene(scene);
        engine->RunFrame(0.1f);
        engine->RunFrame(0.1f);
        EXPECT_EQ(engine->FindObjectsOfType<SoundManager>().size(), 1u) << "scene " << scene;
        EXPECT_EQ(SoundManager::Instance.get(), first.get());
        EXPECT_FLOAT_EQ(audio->volume, 0.5f);
    }
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(audio->playCount(), 1) << "the music did not restart";
    engine->scenes().LoadScene(2);
    engine->RunFrame(0.1f);
    engine->RunFrame(0.1f);
    EXPECT_FLOAT_EQ(audio->volume, 0.0f);
    engine->scenes().LoadScene(0);
    engine->RunFrame(0.1f);
    engine->RunFrame(0.1f);
    EXPECT_FLOAT_EQ(audio->volume, 0.5f);
    EXPECT_EQ(engine->FindObjectsOfType<SoundManager>().size(), 1u);
}

}  // namespace
}  // namespace rh
