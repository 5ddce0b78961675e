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
    // Where the store page address comes from, when the command line gives none.
    static constexpr const char* kStoreUrlKey = "StoreUrl";
    static constexpr float kAdvertThreshold = 90.0f;

    Ref<Text> coinTxt;
    Ref<GameObject> loadingPanel;
    int coinCount = 0;
    int carNum = 0;
    int materialNum = 0;
    float adsTimer = 0.0f;
    Ref<RewardedAdsMenu> ads;
    // The buttons that open the store page (the menu's and the update panel's), shown only
    // while an address is known.
    Ref<GameObject> storeBtn;
    Ref<GameObject> updateBtn;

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
    // The store page address from the remote configuration; the command line's wins. An
    // address that is not http or https is refused with a log line.
    void SetStoreUrl(const std::string& url);

private:
    PlayerPrefs& prefs() const;
    void CreateDefaults();
    void ShowBalance();
    void ShowStoreButtons();

    std::string storeUrl_;
};

}  // namespace rh
