/*
 * Counts the coins of one match on top of the totals read from the preferences at its start, and
 * writes the sums back when the hub announces a result. The hub drives it through three events: a
 * coin, the start of the clock and the finish. Update runs two clocks, one for play time and one
 * for the match.
 */
#include "online/OnlineScoreManager.h"

#include "game/ClockText.h"
#include "online/OnlineEventManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh {

void OnlineScoreManager::Fields(FieldBinder<OnlineScoreManager>& f) {
    f("myScore", &OnlineScoreManager::myScore);
    f("timerTxt", &OnlineScoreManager::timerTxt);
    f("bonusTxt", &OnlineScoreManager::bonusTxt);
    f("totalCoinTxt", &OnlineScoreManager::totalCoinTxt);
    f("winTxt", &OnlineScoreManager::winTxt);
    f("loseTxt", &OnlineScoreManager::loseTxt);
    f("winSfx", &OnlineScoreManager::winSfx);
    f("loseSfx", &OnlineScoreManager::loseSfx);
    f("coinSfx", &OnlineScoreManager::coinSfx);
    f("finalPanel", &OnlineScoreManager::finalPanel);
}

PlayerPrefs& OnlineScoreManager::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void OnlineScoreManager::SetText(const Ref<Text>& t, const std::string& s) {
    if (t) t->SetText(s);
}

std::string OnlineScoreManager::FormatTimer(float seconds) {
    return ClockText(seconds, 1);
}

void OnlineScoreManager::Start() {
    OEM = engine().FindObjectOfType<OnlineEventManager>();
    if (OEM) {
        OEM->AddScoreEvent.AddListener(this, &OnlineScoreManager::AddScore);
        OEM->startGame.AddListener(this, &OnlineScoreManager::StartTimer);
        OEM->finishGame.AddListener(this, &OnlineScoreManager::SaveScore);
    } else {
        log().Error("OnlineScoreManager: no OnlineEventManager in the scene");
    }
    // Both totals are read once here, and SaveScore adds the match's gains to these copies.
    savedScore = prefs().GetInt("Coin");
    savedAdsTimer = prefs().GetFloat("AdsTimer");
    score = 0;
    timer = kMatchSeconds;
    SetText(timerTxt, FormatTimer(timer));
    SetText(myScore, "0");
}

void OnlineScoreManager::AddScore() {
    score += 1;
    SetText(myScore, std::to_string(score));
    if (coinSfx) coinSfx->Play();
}

void OnlineScoreManager::StartTimer() {
    isTimer = true;
}

// Play time runs in real time and from the first frame, even before the match clock starts.
void OnlineScoreManager::Update() {
    adsTimer += time().realDeltaTime;
    if (!isTimer) return;
    timer -= time().deltaTime;
    SetText(timerTxt, FormatTimer(timer));
    NetClient* client = net();
    // The clock starts at 180, so the master ends the match after about 179.5 seconds. Clearing
    // isTimer makes it fire once; on another device the clock keeps falling and its text stays at
    // "0:00".
    if (client && client->IsMasterClient() && timer < kTimeOverBelow) {
        if (OEM) OEM->timeOver.Invoke(2);
        isTimer = false;
    }
}

// Play time is stored before the result is looked at, so an unknown result still saves it but
// leaves the coins unsaved.
void OnlineScoreManager::SaveScore(int i) {
    prefs().SetFloat("AdsTimer", savedAdsTimer + adsTimer);
    int bonus = 0;
    Ref<AudioSource> sound;
    Ref<GameObject> title;
    if (i == 1) {
        bonus = kWinBonus;
        sound = winSfx;
        title = winTxt;
    } else if (i == 2) {
        bonus = kLoseBonus;
        sound = loseSfx;
        title = loseTxt;
    } else {
        log().Warning("OnlineScoreManager: unknown match result " + std::to_string(i));
        if (finalPanel) finalPanel->SetActive(true);
        return;
    }
    if (bonusTxt) {
        bonusTxt->SetText("+" + std::to_string(bonus));
        bonusTxt->gameObject().SetActive(true);
    }
    // With 120 coins saved, 7 collected and a win, 7 + 120 + 50 stores 177.
    prefs().SetInt("Coin", score + savedScore + bonus);
    SetText(totalCoinTxt, std::to_string(prefs().GetInt("Coin")));
    if (sound) sound->Play();
    if (title) title->SetActive(true);
    if (finalPanel) finalPanel->SetActive(true);
}

}  // namespace rh
