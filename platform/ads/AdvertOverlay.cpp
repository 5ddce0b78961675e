/*
 * Builds a full-screen advert out of ordinary UI widgets and reports to a show session how the
 * viewer left it. Open creates the whole tree, attaches the overlay component to its root and
 * wires the two buttons to it. From then on Update runs the countdown, a press on the card goes to
 * the session as a click, and Close finishes the session and removes the tree. While the component
 * is enabled, it holds back the game's input.
 */
#include "platform/ads/AdvertOverlay.h"

#include <cmath>
#include <utility>

#include "platform/ads/AdvertShowSession.h"
#include "platform/core/ConstructionBatch.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace rh {

namespace {

// Above every canvas the scenes have.
constexpr int kOverlayOrder = 10000;

// Placement of a rectangle: the anchors are fractions of the parent, the other two are offsets in
// canvas units. The defaults give a 100 by 100 box at the parent's centre.
struct Box {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 position{0.0f, 0.0f};
    Vector2 size{100.0f, 100.0f};
};

GameObject* MakeRect(Engine& engine, GameObject* parent, const std::string& name, const Box& box) {
    GameObject* go = engine.CreateGameObject(name, parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = box.anchorMin;
    rt->anchorMax = box.anchorMax;
    rt->anchoredPosition = box.position;
    rt->sizeDelta = box.size;
    return go;
}

// Anchors on opposite corners with no extra size make the rectangle follow its parent's full area.
Box FullScreen() {
    return {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
}

// Labels are no raycast targets, so a press on the text reaches the button or backdrop behind it.
Text* MakeText(Engine& engine, GameObject* parent, const std::string& name, const Box& box,
               const std::string& text, float size, const Color& color, bool bold) {
    GameObject* go = MakeRect(engine, parent, name, box);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    t->raycastTarget = false;
    return t;
}

// The button comes without a listener; Open adds one once the overlay component exists.
GameObject* MakeButton(Engine& engine, GameObject* parent, const std::string& name, const Box& box,
                       const Color& color, float radius) {
    GameObject* go = MakeRect(engine, parent, name, box);
    auto* image = go->AddComponent<Image>();
    image->color = color;
    image->cornerRadius = radius;
    go->AddComponent<Button>();
    return go;
}

// A strip of road with a little car on it, drawn from rounded rectangles.
void DrawRoad(Engine& engine, GameObject* card) {
    GameObject* road = MakeRect(engine, card, "Advert Road",
                                {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 175.0f}, {-80.0f, 110.0f}});
    road->AddComponent<Image>()->color = {0.20f, 0.22f, 0.32f, 1.0f};
    // Dashes start every 190 units and are 110 long, which leaves gaps of 80; the last sits at 90
    // + 5 * 190 = 1040, near the end of a road 1180 - 80 = 1100 long.
    for (int i = 0; i < 6; ++i) {
        GameObject* dash =
            MakeRect(engine, road, "Dash",
                     {{0.0f, 0.5f}, {0.0f, 0.5f}, {90.0f + i * 190.0f, 0.0f}, {110.0f, 14.0f}});
        auto* image = dash->AddComponent<Image>();
        image->color = {1.0f, 1.0f, 1.0f, 0.9f};
        image->cornerRadius = 7.0f;
    }
    auto part = [&](const char* name, const Box& box, const Color& color, float radius) {
        GameObject* go = MakeRect(engine, road, name, box);
        auto* image = go->AddComponent<Image>();
        image->color = color;
        image->cornerRadius = radius;
    };
    const Color red{0.92f, 0.20f, 0.22f, 1.0f}, tyre{0.08f, 0.08f, 0.10f, 1.0f};
    part("Car Body", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 40.0f}, {230.0f, 60.0f}}, red, 22.0f);
    part("Car Cabin", {{0.5f, 0.5f}, {0.5f, 0.5f}, {-10.0f, 85.0f}, {120.0f, 50.0f}}, red, 18.0f);
    part("Car Window", {{0.5f, 0.5f}, {0.5f, 0.5f}, {-10.0f, 85.0f}, {90.0f, 30.0f}},
         {0.65f, 0.85f, 1.0f, 1.0f}, 10.0f);
    // A corner radius of 28 is half of the 56 unit side, so each wheel comes out as a circle.
    part("Car Wheel Back", {{0.5f, 0.5f}, {0.5f, 0.5f}, {-70.0f, 10.0f}, {56.0f, 56.0f}}, tyre,
         28.0f);
    part("Car Wheel Front", {{0.5f, 0.5f}, {0.5f, 0.5f}, {70.0f, 10.0f}, {56.0f, 56.0f}}, tyre,
         28.0f);
}

}  // namespace

// Widgets are created from back to front: backdrop, card, then the labels and the close button.
// The returned root carries the overlay component, which keeps a share of the session until it is
// destroyed.
GameObject* AdvertOverlay::Open(Engine& engine, std::shared_ptr<AdvertShowSession> session,
                                const Look& look) {
    ConstructionBatch batch(engine);
    GameObject* root = engine.CreateGameObject(kRootName);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kOverlayOrder;

    // The backdrop catches every pointer, so nothing under the advert can be pressed.
    GameObject* backdrop = MakeRect(engine, root, "Advert Backdrop", FullScreen());
    backdrop->AddComponent<Image>()->color = {0.04f, 0.05f, 0.10f, 0.94f};

    // The whole card is one button, so a press anywhere on it counts as a click on the advert.
    GameObject* card = MakeButton(engine, root, kBodyName,
                                  {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, -20.0f}, {1180.0f, 640.0f}},
                                  {1.0f, 0.78f, 0.18f, 1.0f}, 40.0f);
    const Color ink{0.13f, 0.10f, 0.22f, 1.0f};
    MakeText(engine, card, "Advert Headline",
             {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, -100.0f}, {-80.0f, 140.0f}}, "ROADHOP GARAGE",
             104.0f, ink, true);
    MakeText(engine, card, "Advert Tagline",
             {{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 60.0f}, {-120.0f, 140.0f}},
             "Fast cars. Bright paints.\nOne road that never ends.", 50.0f, ink, false);
    DrawRoad(engine, card);
    MakeText(engine, card, "Advert Call",
             {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 60.0f}, {-80.0f, 70.0f}},
             "Tap to visit the garage", 38.0f, {0.55f, 0.18f, 0.08f, 1.0f}, true);
    if (look.testMode)
        MakeText(engine, root, "Advert Test Label",
                 {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 60.0f}, {-80.0f, 70.0f}},
                 "TEST ADVERT   unit " + look.unitId + "   game " + look.gameId, 32.0f,
                 {1.0f, 1.0f, 1.0f, 0.8f}, false);

    Text* countdown = MakeText(engine, root, "Advert Countdown",
                               {{0.0f, 1.0f}, {0.0f, 1.0f}, {300.0f, -80.0f}, {520.0f, 90.0f}}, "",
                               44.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true);
    countdown->alignment = TextAnchor::MiddleLeft;

    // The close button is there from the first moment; leaving early is allowed and is reported
    // through the completion value.
    GameObject* close = MakeButton(engine, root, kCloseName,
                                   {{1.0f, 1.0f}, {1.0f, 1.0f}, {-90.0f, -90.0f}, {120.0f, 120.0f}},
                                   {1.0f, 1.0f, 1.0f, 0.92f}, 60.0f);
    MakeText(engine, close, "Advert Close Label", FullScreen(), "X", 60.0f, ink, true);

    // The component comes after the widgets because it needs the countdown text. Its fields are
    // filled before ShowCountdown, so the label has its text before the first Update.
    auto* overlay = root->AddComponent<AdvertOverlay>();
    overlay->session_ = std::move(session);
    overlay->countdown_ = countdown;
    overlay->remaining_ = look.seconds;
    overlay->ShowCountdown();
    close->GetComponent<Button>()->onClick.AddListener(overlay, &AdvertOverlay::Close);
    // Escape and the gamepad's east button are bound to the close button, for players without a
    // pointer.
    close->AddComponent<KeyShortcut>()->controls = {"<Keyboard>/escape", "<Gamepad>/buttonEast"};
    card->GetComponent<Button>()->onClick.AddListener(overlay, &AdvertOverlay::ClickAdvert);
    // A scene change underneath leaves the advert standing, so its session can still be finished
    // by Close.
    engine.DontDestroyOnLoad(root);
    return root;
}

// The flag pairs each hold with one release: a second enable takes no second hold, and OnDisable
// releases only what was taken here.
void AdvertOverlay::OnEnable() {
    if (auto* input = engine().System<InputSystem>(); input && !holdingInput_) {
        input->HoldGameInput();
        holdingInput_ = true;
    }
}

void AdvertOverlay::OnDisable() {
    if (auto* input = engine().System<InputSystem>(); input && holdingInput_) {
        input->ReleaseGameInput();
        holdingInput_ = false;
    }
}

// Unscaled time keeps the countdown running while the game's time scale is zero.
void AdvertOverlay::Update() {
    if (remaining_ > 0.0f) remaining_ -= time().unscaledDeltaTime;
    ShowCountdown();
}

// Rounds up, so 4.2 seconds left reads 5 and the reward text appears only when nothing is left.
// The label is touched only when the whole second changes, not on each frame.
void AdvertOverlay::ShowCountdown() {
    if (!countdown_) return;
    int seconds = remaining_ > 0.0f ? static_cast<int>(std::ceil(remaining_)) : 0;
    if (seconds == shownSeconds_) return;
    shownSeconds_ = seconds;
    countdown_->SetText(seconds > 0 ? "Reward in " + std::to_string(seconds)
                                    : "Reward earned - close");
}

// The session hears the outcome before the tree is destroyed. Whether it counts as completed or
// skipped is decided at this moment, by watched().
void AdvertOverlay::Close() {
    if (session_)
        session_->Finish(watched() ? AdvertCompletion::Completed : AdvertCompletion::Skipped);
    engine().Destroy(&gameObject());
}

// A click is only passed on; the overlay stays open and the countdown is not changed here.
void AdvertOverlay::ClickAdvert() {
    if (session_) session_->Click();
}

}  // namespace rh
