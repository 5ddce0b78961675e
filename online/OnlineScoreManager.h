#pragma once

#include <string>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Ref.h"
#include "platform/net/NetBehaviour.h"

namespace rh {

class AudioSource;
class OnlineEventManager;
class PlayerPrefs;
class Text;

// The local player's coins and the match timer (the master's ends the match for everybody);
// at the end it shows the result panel and saves the coins with the bonus and the play time.
class OnlineScoreManager : public NetBehaviour {
public:
    Ref<Text> myScore;
    Ref<Text> timerTxt;
    Ref<Text> bonusTxt;
    Ref<Text> totalCoinTxt;
    Ref<GameObject> winTxt;
    Ref<GameObject> loseTxt;
    Ref<AudioSource> winSfx;
    Ref<AudioSource> loseSfx;
    Ref<AudioSource> coinSfx;
    Ref<GameObject> finalPanel;
    int score = 0;
    int savedScore = 0;
    float timer = 0.0f;
    float adsTimer = 0.0f;
    float savedAdsTimer = 0.0f;
    bool isTimer = false;
    Ref<OnlineEventManager> OEM;

    static constexpr float kMatchSeconds = 180.0f;
    static constexpr float kTimeOverBelow = 0.5f;
    static constexpr int kWinBonus = 50;
    static constexpr int kLoseBonus = 10;

    static void Fields(FieldBinder<OnlineScoreManager>& f);

    void Start() override;
    void Update() override;

    void AddScore();
    void StartTimer();
    void SaveScore(int i);

    // Seconds as minutes and seconds, "0:00": 180 -> "3:00", 7 -> "0:07"; a time run out
    // (the other device waits for the master's time-over) reads "0:00".
    static std::string FormatTimer(float seconds);

private:
    void SetText(const Ref<Text>& t, const std::string& s);
    PlayerPrefs& prefs() const;
};

}  // namespace rh
