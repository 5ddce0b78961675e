#pragma once
#include <memory>
#include <vector>

#include "game/PlayerInputBehaviour.h"
#include "platform/assets/FieldBinder.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace rh {

class AudioSource;
class PlayerPrefs;
class Template;
template <class T>
class MethodBinder;

// Runs one offline level: spawns the chosen car, owns the level's notifications, pauses,
// shows the final panel, and leaves for the next level, a replay or the main menu.
class GameManager : public PlayerInputBehaviour {
public:
    static bool isPause;

    Event<> FixRotEvent;
    Event<> WinEvnet;
    Event<> LoseEvent;
    Event<> LevelNumEvent;
    Event<> DisableControl;
    Event<> EnableControl;
    Event<> AdsEvent;
    Event<> OpenSceneEvent;

    Ref<GameObject> pausePanel;
    Ref<GameObject> finalPanel;
    Ref<GameObject> continueBtn;
    Ref<GameObject> mobileUI;
    Ref<GameObject> loadingPanel;
    Ref<GameObject> gameplayUI;
    std::vector<const Template*> cars;
    Ref<GameObject> root;
    Ref<GameObject> winVfx;
    int rootCount = 0;
    int levelNum = 0;
    int carNum = 0;
    bool isFinal = false;
    bool isWin = false;
    float adsTimer = 0.0f;
    int sceneNum = 0;
    Ref<AudioSource> winSfx;
    Ref<AudioSource> loseSfx;

    static constexpr int kMenuScene = 0;
    static constexpr int kLevelScene = 1;

    GameManager();
    ~GameManager() override;

    static void Fields(FieldBinder<GameManager>& f);
    static void Methods(MethodBinder<GameManager>& m);

    void Awake() override;
    void Start() override;
    void Update() override;

    void PauseMenu();
    void NextLevel();
    void Replay();
    void ReturnToMainMenu();
    void ResetLevels();

    // The car spawned at start (null when none could be).
    GameObject* player() const { return player_.get(); }

private:
    void SpawnPlayer();
    void FixRotationOfMapObjects();
    void Win();
    void Lose();
    void WinSounds();
    void LoseSounds();
    void SetSceneAfterAds(int i);
    void StartSceneAfterAds();
    void LeaveTo(int scene);
    PlayerPrefs& prefs() const;
    int FocusLosses() const;
    void PauseOnFocusLoss();

    Ref<GameObject> player_;
    int focusLosses_ = 0;  // the window's count when this level last looked
};

}  // namespace rh
