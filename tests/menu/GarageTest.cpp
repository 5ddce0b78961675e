/*
 * Plays the garage in the menu scene through pad and keyboard presses and checks the car on
 * display, its paint, the sounds, the coins and the purchase controls. The current car and paint
 * are static members of ChooseCar, while coins and ownership are saved preferences, so the tests
 * read both. Tests begin at car 0 with paint 0 and step from there. The last test leaves the
 * garage alone and creates its own spawners for falling decorations.
 */
#include <gtest/gtest.h>

#include "garage/CarDecoration.h"
#include "garage/CarShow.h"
#include "garage/ChooseCar.h"
#include "garage/DecorationRotation.h"
#include "garage/DestroyCarDecoration.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/menu/MenuFixture.h"

namespace rh::test {
namespace {

// Stepping right and buying go through the pad, stepping left and painting through the keyboard,
// so the tests pass only if both devices feed the garage.
constexpr const char* kRight = "<Gamepad>/dpad/right";
constexpr const char* kLeft = "<Keyboard>/leftArrow";
constexpr const char* kPaint = "<Keyboard>/m";
constexpr const char* kBuy = "<Gamepad>/buttonEast";

class GarageTest : public MenuFixture {
protected:
    // garage points into the loaded scene, so a test that replaces the engine has to fetch it
    // again.
    void SetUp() override {
        MenuFixture::SetUp();
        LoadMenu();
        garage = Get<ChooseCar>("Garage");
        ASSERT_NE(garage, nullptr);
    }
    int Plays(const char* sound) {
        return Get<AudioSource>(std::string("Garage/") + sound)->playCount();
    }
    bool PurchaseControlsShown() {
        return engine->Find("Canvas/Safe Area/Buy Panel/Lock") != nullptr;  // finds active only
    }
    // Gives the displayed copy only if exactly one is active. With none or several it returns
    // null, so two cars shown at once fail a test instead of passing by luck.
    GameObject* Shown() {
        GameObject* shown = nullptr;
        int count = 0;
        for (auto& copy : garage->displayCopies)
            if (copy && copy->activeSelf()) shown = copy.get(), ++count;
        return count == 1 ? shown : nullptr;
    }
    ChooseCar* garage = nullptr;
};

TEST_F(GarageTest, OpensOnCarZeroAndShowsTheChosenCarAtItsPlaceFollowingTheDisplay) {
    ASSERT_EQ(garage->displayCopies.size(), size_t(kCars));
    EXPECT_EQ(garage->playerCount, kCars);
    EXPECT_EQ(ChooseCar::chosenCar, 0);
    EXPECT_EQ(ChooseCar::materialNum, 0);
    GameObject* shown = Shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, garage->displayCopies[0].get());
    EXPECT_EQ(shown->transform().position(), Vector3(0, 0.5f, 0));
    EXPECT_FALSE(PurchaseControlsShown());

    // The display turns at 15 degrees a second whatever the scene set; the car follows.
    const Quaternion before = shown->transform().rotation();
    Frames(60);
    // Sixty frames are one second, hence 15 degrees.
    EXPECT_NEAR(AngleDegrees(before, shown->transform().rotation()), 15.0f, 0.5f);
    Tap(kRight);
    Tap(kRight);
    GameObject* car2 = Shown();
    ASSERT_EQ(car2, garage->displayCopies[2].get());
    EXPECT_EQ(car2->transform().position(), Vector3(0, 0.5f, 2.0f));
    // A car that has just appeared takes the display's present rotation and does not start again
    // from its own.
    EXPECT_NEAR(AngleDegrees(car2->transform().rotation(), DecorationRotation::rotationNow), 0.0f,
                0.01f);
}

TEST_F(GarageTest, StepsStopAtBothEndsWithoutASound) {
    Tap(kLeft);
    EXPECT_EQ(ChooseCar::chosenCar, 0);
    EXPECT_EQ(Plays("Switch"), 0);
    // From car 0, kCars - 1 steps reach the last car with one sound each. The extra tap after them
    // must change neither the car nor the count.
    for (int i = 1; i < kCars; ++i) Tap(kRight);
    EXPECT_EQ(ChooseCar::chosenCar, kCars - 1);
    EXPECT_EQ(Plays("Switch"), kCars - 1);
    Tap(kRight);
    EXPECT_EQ(ChooseCar::chosenCar, kCars - 1);
    EXPECT_EQ(Plays("Switch"), kCars - 1);
    EXPECT_EQ(Shown(), garage->displayCopies[kCars - 1].get());
    // The refused step is not remembered: a single tap left already moves one car back.
    Tap(kLeft);
    EXPECT_EQ(ChooseCar::chosenCar, kCars - 2);
}

TEST_F(GarageTest, PaintWrapsAndSwitchingCarsResetsIt) {
    auto paints = engine->assets().LoadAll<Material>("Car Materials");
    ASSERT_EQ(paints.size(), size_t(kPaints));
    // Looks up the shown copy on each call, because a switch of car puts another copy on display.
    // The paint is read from the copy's first child.
    auto body = [&] {
        return Shown()
            ->transform()
            .GetChild(0)
            ->gameObject()
            .GetComponent<MeshRenderer>()
            ->material;
    };
    // With three paints the index runs 1, 2 and back to 0. The fourth tap leaves it at 1, so the
    // switch of car below has something to reset.
    const int expected[] = {1, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        Tap(kPaint);
        EXPECT_EQ(ChooseCar::materialNum, expected[i]);
        EXPECT_EQ(body(), paints[expected[i]]);
        EXPECT_EQ(Plays("Spray"), i + 1);
    }
    Tap(kRight);
    EXPECT_EQ(ChooseCar::materialNum, 0);
    EXPECT_EQ(body(), paints[0]);
}

TEST_F(GarageTest, BuyingNeedsMoreCoinsThanThePrice) {
    Tap(kRight);
    Tap(kRight);  // car 2, price 200
    ASSERT_TRUE(PurchaseControlsShown());
    EXPECT_EQ(garage->price, 200);
    EXPECT_EQ(Get<Text>("Canvas/Safe Area/Buy Panel/Price")->text, "200");
    struct Case {
        int coins;
        bool bought;
        int left;
    } cases[] = {{150, false, 150}, {200, false, 200}, {201, true, 1}};
    int refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        prefs().SetInt("Coin", c.coins);
        Frames(1);
        Tap(kBuy);
        EXPECT_EQ(prefs().GetInt("Coin"), c.left);
        EXPECT_EQ(prefs().HasKey("CarNum2"), c.bought);
        EXPECT_EQ(Plays("Buy"), c.bought ? 1 : 0);
        if (!c.bought) {
            ++refusals;
            EXPECT_EQ(Plays("Refuse"), refusals);
            Animator* flash = Get<Animator>("Canvas/Safe Area/Buy Panel");
            EXPECT_TRUE(flash->GetBool("Red"));  // for 0.1 s of game time
            // Six frames are 0.1 s, after which the flag must have cleared by itself.
            Frames(6);
            EXPECT_FALSE(flash->GetBool("Red"));
        }
    }
    EXPECT_FALSE(PurchaseControlsShown());  // owned now
    EXPECT_EQ(Plays("Refuse"), 2);
}

TEST_F(GarageTest, BuyActionDoesNothingWhileAnOwnedCarIsShown) {
    Tap(kRight);
    Tap(kRight);  // car 2 shown: carIndex and price now hold it
    Tap(kLeft);   // back to the free car 1
    ASSERT_FALSE(PurchaseControlsShown());
    // carIndex still names car 2, which 1000 coins would pay for. The tap must therefore be
    // stopped because the car on display is owned, not for lack of coins.
    EXPECT_EQ(garage->carIndex, 2);
    prefs().SetInt("Coin", 1000);
    Tap(kBuy);
    EXPECT_EQ(prefs().GetInt("Coin"), 1000);
    EXPECT_FALSE(prefs().HasKey("CarNum2"));
    EXPECT_EQ(Plays("Buy") + Plays("Refuse"), 0);
}

TEST_F(GarageTest, OnScreenControlsFeedTheActionsAndDoNothingByThemselves) {
    // A returning player: the buy control first appears with car 2.
    engine.reset();
    MakeMenuEngine();
    // Written between making the engine and loading the scene, so the garage finds it when it
    // starts.
    prefs().SetInt("CarNum0", 1);
    LoadMenu();
    garage = Get<ChooseCar>("Garage");
    ASSERT_FALSE(PurchaseControlsShown());
    Tap(kRight);
    Tap(kRight);
    ASSERT_TRUE(PurchaseControlsShown());
    // Nothing is pressed in these frames: the control appearing must not set off a purchase.
    Frames(5);
    EXPECT_EQ(Plays("Refuse"), 0);
    ASSERT_TRUE(engine->System<UiSystem>()->ClickObject("Buy Button"));
    Frames(2);
    // The player has no coins, so a refusal is the sign that the click reached the buy action, and
    // exactly once.
    EXPECT_EQ(Plays("Refuse"), 1);
}

TEST_F(GarageTest, DecorationsDropAtTheirPlaceAndFallenOnesAreRemoved) {
    // The prefab has to exist before the spawners run in the next frame.
    assets.Write("resources/Car Decoration/Deco.json",
                 R"({"name": "Deco", "components": [{"type": "DestroyCarDecoration"}]})");
    GameObject* high = engine->CreateGameObject("Spawner High");
    high->transform().SetPosition({3, -100, 0});
    high->AddComponent<CarDecoration>();
    GameObject* low = engine->CreateGameObject("Spawner Low");
    low->transform().SetPosition({0, -401, 0});
    low->AddComponent<CarDecoration>();
    Frames(1);  // both spawn
    Frames(2);  // the one below -400 goes
    auto decos = engine->FindObjectsOfType<DestroyCarDecoration>();
    ASSERT_EQ(decos.size(), 1u);
    EXPECT_EQ(decos[0]->transform().position(), Vector3(3, -100, 0));
    EXPECT_NEAR(decos[0]->transform().eulerAngles().y, 180.0f, 0.01f);
    // Moved by hand just past -400 to show that the limit also applies to a decoration that has
    // already lived for some frames.
    decos[0]->transform().SetPosition({3, -400.5f, 0});
    Frames(2);
    EXPECT_TRUE(engine->FindObjectsOfType<DestroyCarDecoration>().empty());
}

}  // namespace
}  // namespace rh::test
