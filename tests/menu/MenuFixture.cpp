/*
 * Builds the small menu scene that the menu tests share. SetUp writes the scene, the display cars
 * and the paints as files into a temporary assets folder and points the settings at it; no engine
 * exists yet, so a test can still change settings. MakeMenuEngine then creates the engine with a
 * scripted advert provider, LoadMenu loads scene 0, and Tap plays a control through the scripted
 * input.
 */
#include "tests/menu/MenuFixture.h"

#include "platform/ads/AdvertSystem.h"
#include "platform/input/InputSystem.h"

namespace rh::test {

namespace {

// A value beginning with @/ is the path of another object from the top of the scene, so renaming
// an object means changing these values and the paths the tests look up. The scene has no erase
// question, so a test of erasing calls the menu directly.
const char* kMenuScene = R"({"objects": [
  {"name": "Main Menu", "components": [{"type": "MainMenu", "fields": {
     "coinTxt": "@/Canvas/Safe Area/Coin Text",
     "loadingPanel": "@/Canvas/Safe Area/Loading Panel"}}]},
  {"name": "Display", "components": [
     {"type": "DecorationRotation", "fields": {"speed": 99, "isDecoration": false}}]},
  {"name": "Garage", "components": [{"type": "ChooseCar", "fields": {
     "lockImage": "@/Canvas/Safe Area/Buy Panel/Lock",
     "buyBtn": "@/Canvas/Safe Area/Buy Panel/Buy Button",
     "coinImage": "@/Canvas/Safe Area/Buy Panel/Price Coin",
     "buyCtrlUI": "@/Canvas/Safe Area/Buy Panel",
     "priceTxt": "@/Canvas/Safe Area/Buy Panel/Price",
     "buyAnim": "@/Canvas/Safe Area/Buy Panel",
     "buySfx": "@/Garage/Buy", "refuseBuySfx": "@/Garage/Refuse",
     "switchCarSfx": "@/Garage/Switch", "spraySfx": "@/Garage/Spray"}}],
   "children": [
     {"name": "Buy", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
     {"name": "Refuse", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
     {"name": "Switch", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
     {"name": "Spray", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]}]},
  {"name": "Ads", "components": [
     {"type": "AdsInitializer", "fields": {"_androidGameId": "test-game"}},
     {"type": "RewardedAdsMenu"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Safe Area", "components": [
       {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                            "sizeDelta": [0, 0]}},
       {"type": "ScreenSafeArea"}], "children": [
      {"name": "Coin Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "Buy Panel", "components": [
         {"type": "RectTransform"}, {"type": "Image"},
         {"type": "Animator", "fields": {"tweens": [
            {"parameter": "Red", "property": "color", "mode": "flash", "to": [1, 0, 0, 1]}]}}],
       "children": [
         {"name": "Lock", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
         {"name": "Price", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
         {"name": "Price Coin", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
         {"name": "Buy Button", "components": [{"type": "RectTransform"}, {"type": "Image"},
            {"type": "OnScreenButton", "fields": {"controlPath": "<Gamepad>/buttonEast"}}]}]},
      {"name": "Loading Panel", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}
]})";

// The number gives both the name and the third coordinate: 2 makes "Car 2" at 0, 0.5, 2. Body has
// a renderer and Wheel has none.
std::string DisplayCar(int i) {
    return R"({"name": "Car )" + std::to_string(i) + R"(",
      "components": [{"type": "CarShow", "fields": {"pos": [0, 0.5, )" +
           std::to_string(i) +
           R"(]}}],
      "children": [{"name": "Body", "components": [{"type": "MeshRenderer"}]}, {"name": "Wheel"}]})";
}

}  // namespace

void MenuFixture::SetUp() {
    for (int i = 0; i < kCars; ++i)
        assets.Write("resources/Car Show/Car " + std::to_string(i) + ".json", DisplayCar(i));
    // Keep one name for each of the kPaints: a missing one would be null, and the loop below
    // appends it to a string.
    const char* paints[kPaints] = {"Paint 00 Red", "Paint 01 Green", "Paint 02 Blue"};
    for (const char* p : paints)
        assets.Write(std::string("resources/Car Materials/") + p + ".material",
                     R"({"color": [0.5, 0.5, 0.5]})");
    assets.Write("scenes/0.json", kMenuScene);
    settings.Set("assets", assets.str());
    // Menus and panels need no physics; a test that plays a level asks for Bullet's world.
    settings.Set("physics", "stand-in");
}

void MenuFixture::MakeMenuEngine() {
    engine = MakeEngine(settings);
    auto provider = std::make_unique<ScriptedAdvertProvider>();
    // Taken before the move, which leaves provider empty; the pointer is good only while this
    // engine keeps the provider.
    ads = provider.get();
    // Set before the scene loads, because the scene's Ads object starts the advert service.
    engine->System<AdvertSystem>()->SetProvider(std::move(provider));
}

void MenuFixture::LoadMenu() {
    // An engine already made is kept, along with the advert endings a test has scripted on it.
    if (!engine) MakeMenuEngine();
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Frames(1);
}

void MenuFixture::Tap(const std::string& path) {
    ScriptedInput& input = engine->System<InputSystem>()->scripted();
    input.Press(path);
    // The press gets a frame of its own, so it is seen before the release.
    Frames(1);
    input.Release(path);
    Frames(1);
}

}  // namespace rh::test
