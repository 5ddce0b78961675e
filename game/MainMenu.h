#pragma once
#include <memory>
#include <string>

#include "game/PlayerInputBehaviour.h"
#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;
class PlayerPrefs;
class RewardedAdsMenu;
class Text;

// The main menu: makes sure the saved defaults exist, shows the balance and starts the
// offline level through the advert gate. Its buttons also open the store page, erase the
// saved data and quit.
class MainMenu : public PlayerInputBehaviour {
public:
    static constexpr const char* kDefaultStoreUrl = "https://roadhop.example/store";
    static constexpr float kAdvertThreshold = 90.0f;

    Ref<Text> coinTxt;
    Ref<GameObject> loadingPanel;
    int coinCount = 0;
    int carNum = 0;
    int materialNum = 0;
    float adsTimer = 0.0f;
    Ref<RewardedAdsMenu> ads;

    MainMenu();
    ~MainMenu() override;

    static void Fields(FieldBinder<MainMenu>& f);
    static void Methods(MethodBinder<MainMenu>& m) {
        m("StartGame", &MainMenu::StartGame);
        m("LoadUpdateWeblink", &MainMenu::LoadUpdateWeblink);
        m("DeleteValues", &MainMenu::DeleteValues);
        m("QuitGame", &MainMenu::QuitGame);
    }

    void Awake() override;
    void Start() override;
    void Update() override;

    void StartGame();
    void LoadUpdateWeblink();
    void DeleteValues();
    void QuitGame();

private:
    PlayerPrefs& prefs() const;
    void ShowBalance();
};

}  // namespace rh
