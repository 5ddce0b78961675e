/*
 * Runs a level's countdown and coin count and writes the new balance when the level ends. Start
 * reads the saved balance and level, sets the time limit and hooks the win and lose events. Update
 * counts down and raises LoseEvent at zero; Win and Lose only set a flag, save and hide the
 * running displays, and the next pass through Update's flag checks shows the matching title.
 */
#include "game/ScoreManager.h"

#include "game/ClockText.h"
#include "game/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {
void Show(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

void ScoreManager::Fields(FieldBinder<ScoreManager>& f) {
    f("timerTxt", &ScoreManager::timerTxt);
    f("finalCoins", &ScoreManager::finalCoins);
    f("coinText", &ScoreManager::coinText);
    f("levelNumText", &ScoreManager::levelNumText);
    f("coinSFX", &ScoreManager::coinSFX);
    f("bonusSFX", &ScoreManager::bonusSFX);
    f("coinImage", &ScoreManager::coinImage);
    f("winTitle", &ScoreManager::winTitle);
    f("loseTitle", &ScoreManager::loseTitle);
}

PlayerPrefs& ScoreManager::prefs() const {
    return *engine().System<PlayerPrefs>();
}

std::string ScoreManager::FormatTimer(float seconds) {
    return ClockText(seconds, 2);
}

void ScoreManager::SetText(const Ref<Text>& t, const std::string& s) {
    if (t) t->SetText(s);
}

void ScoreManager::Start() {
    gameManager = engine().FindObjectOfType<GameManager>();
    if (gameManager) {
        gameManager->WinEvnet.AddListener(this, &ScoreManager::Win);
        gameManager->LoseEvent.AddListener(this, &ScoreManager::Lose);
    } else {
        log().Error("ScoreManager: no GameManager in the scene");
    }
    AddScoreEvent.AddListener(this, &ScoreManager::AddCoin);
    FinalTotalCoinUIAnimEvent.AddListener(this, &ScoreManager::StartBonusSound);

    isWin = islose = false;
    totalCoin = prefs().GetInt("Coin");
    levelNum = prefs().GetInt("Level");

    // The limit grows by 10 seconds a level: level 0 gets 70, level 3 gets 100. Past kMaxLevel
    // both the time and the label stay at that level's values.
    if (levelNum <= kMaxLevel) {
        timer = static_cast<float>(levelNum * 10 + 70);
        SetText(levelNumText, "Level " + std::to_string(levelNum));
    } else {
        timer = static_cast<float>(kMaxLevel * 10 + 70);
        SetText(levelNumText, "Level " + std::to_string(kMaxLevel));
    }
    StartCoroutine(HideLevelLabel());

    SetText(finalCoins, std::to_string(prefs().GetInt("Coin")));
    coin = 0;
    saveNum = 0;
    finishNum = 0;
}

Task ScoreManager::HideLevelLabel() {
    co_await Wait(kLabelSeconds);
    if (levelNumText) levelNumText->gameObject().SetActive(false);
}

void ScoreManager::Update() {
    // The frame's time was measured before a pause taken in it: a paused level keeps its
    // countdown and cannot be lost until it goes on.
    const bool running = !GameManager::isPause;
    if (!isWin && !islose && running) timer -= time().deltaTime;
    // finishNum lets this fire once. With 0.01 s left and a 0.02 s frame the timer reaches -0.01,
    // so it is set back to zero before it is displayed.
    if (timer <= 0.0f && finishNum == 0 && running) {
        if (gameManager) gameManager->LoseEvent.Invoke();
        timer = 0.0f;
        finishNum = 1;
    }
    SetText(timerTxt, FormatTimer(timer));
    SetText(coinText, std::to_string(coin));
    // Read from the store, so it shows the old balance until SaveCoin has run.
    SetText(finalCoins, std::to_string(prefs().GetInt("Coin")));
    if (isWin) {
        Show(winTitle, true);
        // Saves once more after Win or Lose has saved, which picks up coins added in between;
        // saveNum then blocks further saves from Update.
        if (saveNum == 0) {
            SaveCoin();
            saveNum = 1;
        }
    }
    if (islose) {
        Show(loseTitle, true);
        if (saveNum == 0) {
            SaveCoin();
            saveNum = 1;
        }
    }
}

void ScoreManager::AddCoin() {
    coin += 1;
    if (coinSFX) coinSFX->Play();
}

// Adds to the balance read in Start, not to the stored one, so repeated saves do not count coins
// twice: 100 and 7 give 107 each time. A change made to "Coin" elsewhere during the level would be
// overwritten.
void ScoreManager::SaveCoin() {
    prefs().SetInt("Coin", totalCoin + coin);
}

void ScoreManager::Win() {
    isWin = true;
    SaveCoin();
    if (timerTxt) timerTxt->gameObject().SetActive(false);
    if (coinText) coinText->gameObject().SetActive(false);
    Show(coinImage, false);
}

void ScoreManager::Lose() {
    islose = true;
    SaveCoin();
    if (timerTxt) timerTxt->gameObject().SetActive(false);
    if (coinText) coinText->gameObject().SetActive(false);
    Show(coinImage, false);
}

// The event needs a plain listener, so this one starts the coroutine that waits before playing.
void ScoreManager::StartBonusSound() {
    StartCoroutine(PlayBonus());
}

Task ScoreManager::PlayBonus() {
    co_await Wait(kBonusDelay);
    if (bonusSFX) bonusSFX->Play();
}

}  // namespace rh
