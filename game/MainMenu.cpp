#include "game/MainMenu.h"

#include "game/GameSettings.h"
#include "game/IGarage.h"
#include "game/IMenuAdvert.h"
#include "game/PlayerControls.h"
#include "platform/core/Engine.h"
#include "platform/device/Device.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh {

MainMenu::MainMenu() = default;
MainMenu::~MainMenu() = default;

void MainMenu::Fields(FieldBinder<MainMenu>& f) {
    f("coinTxt", &MainMenu::coinTxt);
    f("loadingPanel", &MainMenu::loadingPanel);
    f("storeBtn", &MainMenu::storeBtn);
    f("updateBtn", &MainMenu::updateBtn);
}

PlayerPrefs& MainMenu::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void MainMenu::Awake() {
    // A level left while paused had stopped the clock.
    time().timeScale = 1.0f;
    CreateDefaults();
    PlayerInputBehaviour::Awake();
}

void MainMenu::CreateDefaults() {
    for (const char* key : {"Coin", "Level", "Material"})
        if (!prefs().HasKey(key)) prefs().SetInt(key, 0);
    if (!prefs().HasKey("AdsTimer")) prefs().SetFloat("AdsTimer", 120.0f);
}

void MainMenu::Start() {
    coinCount = prefs().GetInt("Coin");
    adsTimer = 0.0f;
    if (loadingPanel) loadingPanel->SetActive(false);
    ads = engine().FindObjectOfType<IMenuAdvert>();
    storeUrl_ = engine().settings().Get("store-url");
    ShowStoreButtons();
}

void MainMenu::SetStoreUrl(const std::string& url) {
    if (engine().settings().Has("store-url") || url == storeUrl_) return;
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        log().Warning(std::string("Store page: the remote configuration's \"") + kStoreUrlKey +
                      "\" is not an http or https address; the store page stays hidden");
        return;
    }
    storeUrl_ = url;
    ShowStoreButtons();
}

void MainMenu::ShowStoreButtons() {
    for (const Ref<GameObject>& button : {storeBtn, updateBtn})
        if (button) button->SetActive(!storeUrl_.empty());
}

void MainMenu::Update() {
    adsTimer += time().realDeltaTime;
    ShowBalance();
}

// Reads the store each frame, so a balance changed elsewhere shows without any notification.
void MainMenu::ShowBalance() {
    coinCount = prefs().GetInt("Coin");
    if (coinTxt) coinTxt->SetText(std::to_string(coinCount));
}

void MainMenu::StartGame() {
    // The garage may be hidden; its choice still counts. Without one the first car and paint.
    const IGarage* garage = engine().FindObjectOfType<IGarage>(true);
    carNum = garage ? garage->ChosenCar() : 0;
    if (!prefs().HasKey("CarNum" + std::to_string(carNum))) carNum = 0;
    prefs().SetInt("Car", carNum);
    materialNum = garage ? garage->ChosenPaint() : 0;
    prefs().SetInt("Material", materialNum);

    prefs().SetFloat("AdsTimer", prefs().GetFloat("AdsTimer") + adsTimer);
    adsTimer = 0.0f;
    // Without a menu advert in the scene the player is never held at the gate.
    if (prefs().GetFloat("AdsTimer") > kAdvertThreshold && ads) {
        ads->StartAdvert();
        return;
    }
    if (loadingPanel) loadingPanel->SetActive(true);
    engine().scenes().LoadScene(1);
}

void MainMenu::LoadUpdateWeblink() {
    if (storeUrl_.empty()) {
        log().Warning("LoadUpdateWeblink: no store page address is set");
        return;
    }
    if (Device* device = engine().System<Device>())
        device->OpenURL(storeUrl_);
    else
        log().Warning("LoadUpdateWeblink: no device facility to open " + storeUrl_);
}

// The menu stays up after the erase, so it comes back as a first run would find it: the
// defaults saved, the free cars owned, the settings and keys back to theirs.
void MainMenu::DeleteValues() {
    prefs().DeleteAll();
    CreateDefaults();
    if (auto* garage = engine().FindObjectOfType<IGarage>()) garage->GiveFreeCars();
    GameSettings(engine()).ApplySaved();
}

void MainMenu::QuitGame() {
    if (Device* device = engine().System<Device>())
        device->Quit();
    else
        engine().RequestQuit();
}

}  // namespace rh
