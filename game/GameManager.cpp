/*
 * Runs a level from spawn to exit. Start reads the saved progress, spawns the car and subscribes
 * this object to its own events; the win and lose events then end the level by setting isFinal and
 * opening the final panel. Each frame Update turns control presses into calls of the pause,
 * replay, next-level and menu methods, with isPause and isFinal deciding which presses count. The
 * level number and adsTimer outlast the scene by going through PlayerPrefs.
 */
#include "game/GameManager.h"

#include "game/PlayerControls.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/MethodBinder.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/RenderSystem.h"

namespace rh {

// Static, so it outlives the level: leaving from the pause panel keeps it true until the next
// Start clears it.
bool GameManager::isPause = false;

namespace {
void Show(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

void GameManager::Fields(FieldBinder<GameManager>& f) {
    f("pausePanel", &GameManager::pausePanel);
    f("finalPanel", &GameManager::finalPanel);
    f("continueBtn", &GameManager::continueBtn);
    f("mobileUI", &GameManager::mobileUI);
    f("loadingPanel", &GameManager::loadingPanel);
    f("gameplayUI", &GameManager::gameplayUI);
}

void GameManager::Methods(MethodBinder<GameManager>& m) {
    m("PauseMenu", &GameManager::PauseMenu);
    m("NextLevel", &GameManager::NextLevel);
    m("Replay", &GameManager::Replay);
    m("ReturnToMainMenu", &GameManager::ReturnToMainMenu);
    m("ResetLevels", &GameManager::ResetLevels);
}

PlayerPrefs& GameManager::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void GameManager::Awake() {
    // Leaving a paused level does not restore the time scale, so without this the next one could
    // start frozen at 0.
    time().timeScale = 1.0f;
    PlayerInputBehaviour::Awake();
}

void GameManager::Start() {
    adsTimer = prefs().GetFloat("AdsTimer");
    levelNum = prefs().GetInt("Level");

    cars = engine().assets().LoadAll<Template>("Cars");
    carNum = prefs().GetInt("Car");
    // Needs cars and carNum, so it comes after both are read.
    SpawnPlayer();

    OpenSceneEvent.AddListener(this, &GameManager::StartSceneAfterAds);

    root = engine().FindWithTag("Root");
    rootCount = root ? root->transform().childCount() : 0;

    FixRotEvent.AddListener(this, &GameManager::FixRotationOfMapObjects);
    WinEvnet.AddListener(this, &GameManager::Win);
    WinEvnet.AddListener(this, &GameManager::WinSounds);
    LoseEvent.AddListener(this, &GameManager::LoseSounds);
    LoseEvent.AddListener(this, &GameManager::Lose);

    isPause = false;
    isFinal = false;
    // Takes the count so far as the baseline; otherwise a focus loss before this level would pause
    // it on its first Update.
    focusLosses_ = FocusLosses();

    winVfx = engine().Find("Win VFX");
    Show(winVfx, false);
    if (GameObject* w = engine().Find("Win SFX")) winSfx = w->GetComponent<AudioSource>();
    if (GameObject* l = engine().Find("Lose SFX")) loseSfx = l->GetComponent<AudioSource>();
}

void GameManager::SpawnPlayer() {
    if (cars.empty()) {
        log().Error("GameManager: no car templates under \"Cars\"; nothing to drive");
        return;
    }
    // A saved index of 5 with five cars, or -1, falls back to car 0; carNum and the store keep the
    // saved value.
    int index = carNum;
    if (index < 0 || index >= static_cast<int>(cars.size())) {
        log().Warning("GameManager: saved \"Car\" " + std::to_string(carNum) +
                      " is not a car (there are " + std::to_string(cars.size()) +
                      "); spawning car 0");
        index = 0;
    }
    player_ = engine().Instantiate(*cars[static_cast<size_t>(index)], Vector3(0, 3, 0),
                                   Quaternion(1, 0, 0, 0));
}

void GameManager::Update() {
    // Real time, so the timer also runs while a pause holds the time scale at 0.
    adsTimer += time().realDeltaTime;
    auto actions = control->Player();
    // Each test sees the state the previous one left.
    if (isPause && !isFinal) {
        if (actions.PauseContinue()->WasPressedThisFrame()) PauseMenu();
        if (actions.PauseQuit()->WasPressedThisFrame()) ReturnToMainMenu();
        if (actions.Replay()->WasPressedThisFrame()) Replay();
    }
    if (!isPause && !isFinal && actions.Pause()->WasPressedThisFrame()) PauseMenu();
    PauseOnFocusLoss();
    if (isFinal) {
        if (actions.FinalQuit()->WasPressedThisFrame()) ReturnToMainMenu();
        if (actions.Replay()->WasPressedThisFrame()) Replay();
        if (isWin && actions.NextLevel()->WasPressedThisFrame()) NextLevel();
    }
}

int GameManager::FocusLosses() const {
    auto* render = engine().System<RenderSystem>();
    return render ? render->focusLosses() : 0;
}

// A player who switched to another window comes back to the pause panel, not to a car that
// drove on into the void; the usual keys continue.
void GameManager::PauseOnFocusLoss() {
    const int losses = FocusLosses();
    if (losses == focusLosses_) return;
    // Remembered even when no pause follows: a loss seen while already paused must not pause the
    // game again once the player continues.
    focusLosses_ = losses;
    if (!isPause && !isFinal) PauseMenu();
}

void GameManager::PauseMenu() {
    if (isFinal && !isPause) return;  // an ended level has nothing to pause
    if (pausePanel && pausePanel->activeSelf()) {
        Show(pausePanel, false);
        Show(mobileUI, true);
        time().timeScale = 1.0f;
        isPause = false;
        EnableControl.Invoke();
    } else {
        Show(pausePanel, true);
        Show(mobileUI, false);
        time().timeScale = 0.0f;
        isPause = true;
        DisableControl.Invoke();
    }
}

void GameManager::Win() {
    isFinal = true;
    // Update requires isWin before it accepts the next-level press, so a lost level offers only
    // replay and quit there.
    isWin = true;
    Show(finalPanel, true);
    Show(continueBtn, true);
    Show(winVfx, true);
    Show(mobileUI, false);
    Show(gameplayUI, false);
}

void GameManager::WinSounds() {
    if (winSfx) winSfx->Play();
}

void GameManager::Lose() {
    isFinal = true;
    Show(finalPanel, true);
    Show(mobileUI, false);
    Show(gameplayUI, false);
}

void GameManager::LoseSounds() {
    if (loseSfx) loseSfx->Play();
}

void GameManager::LeaveTo(int scene) {
    // The panel is touched after the request, so this relies on LoadScene leaving the current
    // scene alive until later.
    engine().scenes().LoadScene(scene);
    Show(loadingPanel, true);
}

void GameManager::ReturnToMainMenu() {
    prefs().SetFloat("AdsTimer", adsTimer);
    LeaveTo(kMenuScene);
}

void GameManager::Replay() {
    prefs().SetFloat("AdsTimer", adsTimer);
    LeaveTo(kLevelScene);
}

void GameManager::NextLevel() {
    prefs().SetFloat("AdsTimer", adsTimer);
    levelNum += 1;
    // Saved before the load because the new level's GameManager learns its number from the store:
    // after level 4 it reads 5.
    prefs().SetInt("Level", levelNum);
    LeaveTo(kLevelScene);
}

void GameManager::ResetLevels() {
    // levelNum stays as it is; the reload started by Replay reads the 1 back in Start.
    prefs().SetInt("Level", 1);
    Replay();
}

void GameManager::SetSceneAfterAds(int i) {
    sceneNum = i;
}

void GameManager::StartSceneAfterAds() {
    // sceneNum only chooses whether the level advances: 0 repeats the current level, another value
    // moves on by one.
    if (sceneNum != 0) {
        levelNum += 1;
        prefs().SetInt("Level", levelNum);
    }
    engine().scenes().LoadScene(kLevelScene);
}

void GameManager::FixRotationOfMapObjects() {
    if (!root) return;
    // rootCount dates from Start; the second bound keeps GetChild in range if children have gone
    // since.
    for (int i = 0; i < rootCount && i < root->transform().childCount(); ++i) {
        Transform* child = root->transform().GetChild(i);
        if (child->gameObject().tag == "Balance") child->SetRotation(Quaternion(1, 0, 0, 0));
    }
}

}  // namespace rh
