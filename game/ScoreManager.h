#pragma once
#include <string>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace rh {

class AudioSource;
class GameManager;
class PlayerPrefs;
class Text;

// The level's countdown and coins: loses the level when time runs out, and saves the coins
// to the balance when the level ends.
class ScoreManager : public Behaviour {
public:
    Event<> AddScoreEvent;
    Event<> FinalTotalCoinUIAnimEvent;

    Ref<Text> timerTxt;
    Ref<Text> finalCoins;
    Ref<Text> coinText;
    Ref<Text> levelNumText;
    Ref<AudioSource> coinSFX;
    Ref<AudioSource> bonusSFX;
    Ref<GameObject> coinImage;
    Ref<GameObject> winTitle;
    Ref<GameObject> loseTitle;
    Ref<GameManager> gameManager;
    bool isWin = false;
    bool islose = false;
    float timer = 0.0f;
    int coin = 0;
    int totalCoin = 0;
    int levelNum = 0;
    int saveNum = 0;
    int finishNum = 0;

    static constexpr int kMaxLevel = 150;
    static constexpr float kLabelSeconds = 2.0f;
    static constexpr float kBonusDelay = 0.5f;

    static void Fields(FieldBinder<ScoreManager>& f);

    void Start() override;
    void Update() override;

    // Seconds as minutes and seconds, "00:00": 80 -> "01:20", 1570 -> "26:10".
    static std::string FormatTimer(float seconds);

private:
    void AddCoin();
    void SaveCoin();
    void Win();
    void Lose();
    void StartBonusSound();
    Task HideLevelLabel();
    Task PlayBonus();
    void SetText(const Ref<Text>& t, const std::string& s);
    PlayerPrefs& prefs() const;
};

}  // namespace rh
