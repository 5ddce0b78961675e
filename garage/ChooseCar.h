#pragma once
#include <memory>
#include <vector>

#include "game/IGarage.h"
#include "game/PlayerInputBehaviour.h"
#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"
#include "platform/core/Coroutine.h"
#include "platform/core/Ref.h"

namespace rh {

class Animator;
class AudioSource;
class GameObject;
class Material;
class PlayerPrefs;
class Template;
class Text;

// The garage: one car at a time on the turning display, stepped through with the actions,
// sprayed with the next paint, and bought with coins. Cars 0 and 1 are free; car i costs
// i * 100 and the balance must exceed the price.
class ChooseCar : public PlayerInputBehaviour, public IGarage {
public:
    static constexpr const char* kCarsFolder = "Car Show";
    static constexpr const char* kPaintsFolder = "Car Materials";
    static constexpr float kDisplayTurn = 209.0f;  // degrees about the vertical axis
    static constexpr int kPricePerIndex = 100;
    static constexpr int kMaxRefreshCount = 10;

    static int chosenCar;
    static int materialNum;

    std::vector<const Template*> cars;
    std::vector<Ref<GameObject>> displayCopies;
    Ref<GameObject> lockImage;
    Ref<GameObject> buyBtn;
    Ref<GameObject> coinImage;
    Ref<GameObject> buyCtrlUI;
    Ref<Text> priceTxt;
    Ref<Animator> buyAnim;
    Ref<AudioSource> buySfx;
    Ref<AudioSource> refuseBuySfx;
    Ref<AudioSource> switchCarSfx;
    Ref<AudioSource> spraySfx;
    std::vector<const Material*> materials;
    int coinCount = 0;
    int carIndex = 0;
    int price = 0;
    int firstRot = 0;
    int playerCount = 0;

    ChooseCar();
    ~ChooseCar() override;

    static void Fields(FieldBinder<ChooseCar>& f);
    static void Methods(MethodBinder<ChooseCar>& m) { m("BuyCar", &ChooseCar::BuyCar); }

    void Start() override;
    void Update() override;

    void BuyCar();
    // Cars 0 and 1 owned, and the display showing so (at start and after an erase).
    void GiveFreeCars() override;
    int ChosenCar() const override { return chosenCar; }
    int ChosenPaint() const override { return materialNum; }

    static std::string OwnershipKey(int index) { return "CarNum" + std::to_string(index); }
    // Whether the car the display shows now is locked (so "Buy" has something to buy).
    bool lockedCarShown() const { return lockedShown_; }

private:
    PlayerPrefs& prefs() const;
    void RefreshDisplay();
    void ShowPurchaseControls(bool show);
    void PaintChosenCar();
    void NextPaint();
    void StepTo(int car);
    Task RefuseFlash();

    bool lockedShown_ = false;
};

}  // namespace rh
