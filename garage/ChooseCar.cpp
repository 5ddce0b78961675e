/*
 * Shows one car at a time in the garage and handles stepping, spraying and buying. Start makes a
 * hidden copy of each car template, and Update turns input into changes of chosenCar and
 * materialNum before RefreshDisplay shows the chosen copy. That refresh also works out
 * lockedShown_, carIndex and price, which the next frame's buy check and BuyCar rely on. Ownership
 * and coins live in PlayerPrefs, so a purchase only writes there and the following refresh removes
 * the lock.
 */
#include "garage/ChooseCar.h"

#include <algorithm>

#include "game/PlayerControls.h"
#include "garage/CarShow.h"
#include "garage/DecorationRotation.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Text.h"

namespace rh {

// Static, so the choice of car and paint outlives this object; Start sets both back to 0.
int ChooseCar::chosenCar = 0;
int ChooseCar::materialNum = 0;

namespace {
void Play(const Ref<AudioSource>& source) {
    if (source) source->Play();
}
void Show(const Ref<GameObject>& go, bool show) {
    if (go) go->SetActive(show);
}
}  // namespace

ChooseCar::ChooseCar() = default;
ChooseCar::~ChooseCar() = default;

void ChooseCar::Fields(FieldBinder<ChooseCar>& f) {
    f("lockImage", &ChooseCar::lockImage);
    f("buyBtn", &ChooseCar::buyBtn);
    f("coinImage", &ChooseCar::coinImage);
    f("buyCtrlUI", &ChooseCar::buyCtrlUI);
    f("priceTxt", &ChooseCar::priceTxt);
    f("buyAnim", &ChooseCar::buyAnim);
    f("buySfx", &ChooseCar::buySfx);
    f("refuseBuySfx", &ChooseCar::refuseBuySfx);
    f("switchCarSfx", &ChooseCar::switchCarSfx);
    f("spraySfx", &ChooseCar::spraySfx);
}

// Dereferenced without a check, so the engine must have a PlayerPrefs system before Start runs.
PlayerPrefs& ChooseCar::prefs() const {
    return *engine().System<PlayerPrefs>();
}

void ChooseCar::Start() {
    cars = engine().assets().LoadAll<Template>(kCarsFolder);
    materials = engine().assets().LoadAll<Material>(kPaintsFolder);
    // A car's number is its place in displayCopies, which follows the order of LoadAll. Price and
    // ownership key come from that number, so another order would change which cars the player
    // owns.
    for (const Template* t : cars) {
        GameObject* copy = engine().Instantiate(*t, Vector3(0.0f, 1.0f, 0.0f), Quaternion());
        if (!copy) continue;  // the loader has logged why
        copy->SetActive(false);
        copy->transform().SetRotation(EulerDegrees(0.0f, kDisplayTurn, 0.0f));
        displayCopies.emplace_back(copy);
    }
    chosenCar = 0;
    materialNum = 0;
    playerCount = static_cast<int>(cars.size());
    firstRot = 0;
    // On a first run car 0 has no ownership key yet and is shown locked here; GiveFreeCars then
    // writes the key and refreshes again.
    RefreshDisplay();
    GiveFreeCars();
}

void ChooseCar::GiveFreeCars() {
    prefs().SetInt(OwnershipKey(0), 1);
    prefs().SetInt(OwnershipKey(1), 1);
    RefreshDisplay();
}

void ChooseCar::Update() {
    // Read anew each frame, because BuyCar checks and charges against this copy of the balance.
    coinCount = prefs().GetInt("Coin");
    if (priceTxt) priceTxt->SetText(std::to_string(price));
    PlayerControls::PlayerActions player = control->Player();
    if (player.ChoostCarRight()->WasPressedThisFrame() && chosenCar < playerCount - 1)
        StepTo(chosenCar + 1);
    if (player.ChooseCarLeft()->WasPressedThisFrame() && chosenCar > 0) StepTo(chosenCar - 1);
    if (player.ChangeMaterial()->WasPressedThisFrame()) NextPaint();
    // Only the priced car may be bought, and only while it is the one on show.
    if (player.Buy()->WasPressedThisFrame() && lockedShown_ && carIndex == chosenCar) BuyCar();
    // Runs after the input, so the buy check above sees the car of the last refresh. If a step
    // right from locked car 3 and Buy fall in one frame, chosenCar is already 4 while carIndex is
    // 3, and nothing is bought.
    RefreshDisplay();
}

// Does no range check; Update keeps car between 0 and playerCount - 1. The new car starts with the
// first paint.
void ChooseCar::StepTo(int car) {
    chosenCar = car;
    materialNum = 0;
    PaintChosenCar();
    Play(switchCarSfx);
}

void ChooseCar::NextPaint() {
    Play(spraySfx);
    const int n = static_cast<int>(materials.size());
    // With three paints the number runs 0, 1, 2, 0. With none, neither branch applies and
    // PaintChosenCar returns without painting.
    if (materialNum < n - 1)
        materialNum += 1;
    else if (materialNum == n - 1)
        materialNum = 0;
    PaintChosenCar();
}

void ChooseCar::PaintChosenCar() {
    if (chosenCar < 0 || chosenCar >= static_cast<int>(displayCopies.size())) return;
    if (materialNum < 0 || materialNum >= static_cast<int>(materials.size())) return;
    GameObject* copy = displayCopies[chosenCar].get();
    if (!copy || copy->transform().childCount() == 0) return;
    // The paint goes only to the copy's first child, so that child has to carry the body's mesh.
    auto* body = copy->transform().GetChild(0)->gameObject().GetComponent<MeshRenderer>();
    if (body) body->SetMaterial(materials[materialNum]);
}

void ChooseCar::RefreshDisplay() {
    for (int i = 0; i < static_cast<int>(displayCopies.size()); ++i) {
        GameObject* copy = displayCopies[i].get();
        if (!copy) continue;
        if (i != chosenCar) {
            copy->SetActive(false);
            continue;
        }
        copy->SetActive(true);
        if (auto* show = copy->GetComponent<CarShow>()) copy->transform().SetPosition(show->pos);
        // rotationNow is static and may hold a turn from an earlier visit, so the first refresh
        // after Start resets it. Later refreshes follow the turning display.
        if (firstRot <= 0) DecorationRotation::rotationNow = EulerDegrees(0.0f, kDisplayTurn, 0.0f);
        copy->transform().SetRotation(DecorationRotation::rotationNow);
        // Only zero or not zero matters; the cap keeps the counter from growing each frame.
        firstRot = std::min(firstRot + 1, kMaxRefreshCount);
        // Owned means the key exists, whatever its value.
        if (prefs().HasKey(OwnershipKey(i))) {
            lockedShown_ = false;
            ShowPurchaseControls(false);
        } else {
            lockedShown_ = true;
            ShowPurchaseControls(true);
            // Set for locked cars only, so after stepping to an owned car both values still
            // describe the last locked one. Car 3 costs 300.
            carIndex = i;
            price = i * kPricePerIndex;
        }
    }
}

void ChooseCar::ShowPurchaseControls(bool show) {
    Show(lockImage, show);
    Show(buyBtn, show);
    if (priceTxt) priceTxt->gameObject().SetActive(show);
    Show(coinImage, show);
    Show(buyCtrlUI, show);
}

void ChooseCar::BuyCar() {
    // The balance must be above the price: for 300, a balance of 300 is refused and 301 leaves 1.
    if (price < coinCount) {
        prefs().SetInt(OwnershipKey(carIndex), 1);
        prefs().SetInt("Coin", coinCount - price);
        Play(buySfx);
        return;
    }
    Play(refuseBuySfx);
    StartCoroutine(RefuseFlash());
}

Task ChooseCar::RefuseFlash() {
    if (buyAnim) buyAnim->SetBool("Red", true);
    co_await Wait(0.1f);
    // Checked again because the animator may have gone during the wait.
    if (buyAnim) buyAnim->SetBool("Red", false);
}

}  // namespace rh
