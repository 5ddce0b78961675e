/*
 * Runs the main menu: Awake fills in missing saved values, Update refreshes the coin text and
 * counts time, and StartGame saves the chosen car and material before it loads the level or raises
 * the advert event. The choice arrives through static members of ChooseCar and leaves through
 * PlayerPrefs. The AdsTimer preference carries waiting time from one visit to the next.
 */
#include "game/MainMenu.h"

#include "game/PlayerControls.h"
#include "garage/ChooseCar.h"
#include "platform/core/Engine.h"
#include "platform/device/Device.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "services/RewardedAdsMenu.h"

namespace rh {

MainMenu::MainMenu() = default;
MainMenu::~MainMenu() = default;

void MainMenu::Fields(FieldBinder<MainMenu>& f) {
    f("coinTxt", &MainMenu::coinTxt);
    f("loadingPanel", &MainMenu::loadingPanel);
}

PlayerPrefs& MainMenu::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void MainMenu::Awake() {
    // A level left while paused had stopped the clock.
    time().timeScale = 1.0f;
    // Only missing keys are written, so existing progress survives each return to the menu.
    for (const char* key : {"Coin", "Level", "Material"})
        if (!prefs().HasKey(key)) prefs().SetInt(key, 0);
    // The starting 120 is already above kAdvertThreshold, so with fresh data the first StartGame
    // takes the advert branch if the scene has a RewardedAdsMenu.
    if (!prefs().HasKey("AdsTimer")) prefs().SetFloat("AdsTimer", 120.0f);
    PlayerInputBehaviour::Awake();
}

void MainMenu::Start() {
    coinCount = prefs().GetInt("Coin");
    adsTimer = 0.0f;
    if (loadingPanel) loadingPanel->SetActive(false);
    ads = engine().FindObjectOfType<RewardedAdsMenu>();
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
    carNum = ChooseCar::chosenCar;
    // A car counts as available only if its own key exists: choosing 3 without "CarNum3" stores
    // car 0.
    if (!prefs().HasKey("CarNum" + std::to_string(carNum))) carNum = 0;
    prefs().SetInt("Car", carNum);
    materialNum = ChooseCar::materialNum;
    prefs().SetInt("Material", materialNum);

    // Adds this visit's seconds to the saved total: 40 saved plus 30 here gives 70 and the level
    // loads, while 40 plus 60 gives 100 and the advert is asked for.
    prefs().SetFloat("AdsTimer", prefs().GetFloat("AdsTimer") + adsTimer);
    // Cleared once saved, so a second press does not add the same seconds again.
    adsTimer = 0.0f;
    // Without a menu advert in the scene the player is never held at the gate.
    if (prefs().GetFloat("AdsTimer") > kAdvertThreshold && ads) {
        ads->StartAds.Invoke();
        // The level is not loaded on this path; StartAds has only been raised.
        return;
    }
    if (loadingPanel) loadingPanel->SetActive(true);
    engine().scenes().LoadScene(1);
}

void MainMenu::LoadUpdateWeblink() {
    // A "store-url" engine setting replaces the built-in address.
    const std::string url = engine().settings().Get("store-url", kDefaultStoreUrl);
    if (Device* device = engine().System<Device>())
        device->OpenURL(url);
    else
        log().Warning("LoadUpdateWeblink: no device facility to open " + url);
}

// Erases the whole store, including what GameSettings keeps there, not just the progress. The
// defaults are written again by Awake, not here.
void MainMenu::DeleteValues() {
    prefs().DeleteAll();
}

void MainMenu::QuitGame() {
    if (Device* device = engine().System<Device>())
        device->Quit();
    else
        engine().RequestQuit();
}

}  // namespace rh
