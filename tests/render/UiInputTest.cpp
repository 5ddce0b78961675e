/*
 * Drives the UI through pointer, text and key calls on UiSystem, without a window, and checks hit
 * testing, clicks, text editing and held buttons. The fixture places widgets on a canvas in canvas
 * units, and Screen turns those into the pointer coordinates UiSystem takes. A press goes to the
 * top graphic under the point and so to the button or field on that object, whose listeners or
 * state show the result. Tints, label text and input controls are read only after a frame has run.
 */
#include <gtest/gtest.h>

#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/MethodBinder.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TouchHoldButton.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// A game-side component with operations a button can name in data.
class Counter : public Behaviour {
public:
    int clicks = 0;
    std::string said;
    void Count() { ++clicks; }
    void Add(int n) { clicks += n; }
    void Say(std::string s) { said = s; }
    // Ties the names used in data to member functions. The signature settles what arg a listener
    // carries: none for Count, a whole number for Add, a string for Say.
    static void Methods(MethodBinder<Counter>& m) {
        m("Count", &Counter::Count);
        m("Add", &Counter::Add);
        m("Say", &Counter::Say);
    }
};

// A 1280 x 720 screen: the 1920 x 1080 canvas at 2/3. Screen points are top-left origin.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = test::MakeEngine();
        ui = engine->System<UiSystem>();
        canvas = engine->CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // A widget at canvas position (x, y) (its centre, from the lower-left), of size w x h.
    template <class W = Image>
    GameObject* Widget(const std::string& name, float x, float y, float w, float h,
                       GameObject* parent = nullptr) {
        GameObject* go = engine->CreateGameObject(name, parent ? parent : canvas);
        auto* rt = go->AddComponent<RectTransform>();
        // Both anchors sit at the parent's lower-left corner, so a child's x and y count from its
        // parent: (250, 150) in Back, whose corner is at (300, 300), is (550, 450) on the canvas.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->anchoredPosition = {x, y};
        rt->sizeDelta = {w, h};
        go->AddComponent<Image>();
        // The Image above is added in every case to give the pointer something to hit; W follows
        // only if it is another type, or the object would get two.
        if constexpr (!std::is_same_v<W, Image>) go->AddComponent<W>();
        return go;
    }
    // Scales by 2/3 and turns y over: (960, 540) becomes (640, 360), and (100, 100) about (66.7,
    // 653.3).
    static Vector2 Screen(float x, float y) { return {x * 2 / 3.0f, 720 - y * 2 / 3.0f}; }
    void Click(float x, float y) {
        ui->PointerDown(0, Screen(x, y));
        ui->PointerUp(0, Screen(x, y));
    }

    std::unique_ptr<Engine> engine;
    UiSystem* ui = nullptr;
    GameObject* canvas = nullptr;
};

TEST_F(UiTest, HitTestFindsTheTopMostRaycastGraphic) {
    GameObject* back = Widget("Back", 500, 500, 400, 400);
    GameObject* front = Widget("Front", 600, 500, 200, 200);      // later sibling: drawn on top
    GameObject* child = Widget("Child", 250, 150, 60, 60, back);  // at (550, 450) on the canvas
    EXPECT_EQ(ui->HitTest(Screen(650, 500)), front->GetComponent<Graphic>());
    EXPECT_EQ(ui->HitTest(Screen(400, 500)), back->GetComponent<Graphic>());
    // The child sits inside Back but under Front: Front covers it.
    EXPECT_EQ(ui->HitTest(Screen(550, 450)), front->GetComponent<Graphic>());
    // Front is still drawn but lets the pointer through, so the child wins over its parent Back,
    // and Back comes up once the child is inactive.
    front->GetComponent<Graphic>()->raycastTarget = false;
    EXPECT_EQ(ui->HitTest(Screen(550, 450)), child->GetComponent<Graphic>());
    child->SetActive(false);
    EXPECT_EQ(ui->HitTest(Screen(550, 450)), back->GetComponent<Graphic>());
    EXPECT_EQ(ui->HitTest(Screen(100, 100)), nullptr);
    // A canvas with a higher sorting order covers the first one.
    GameObject* top = engine->CreateGameObject("Top Canvas");
    // Order 1 puts this canvas above the first, so Cover wins at a point that found Back before.
    top->AddComponent<Canvas>()->sortingOrder = 1;
    GameObject* cover = Widget("Cover", 400, 500, 100, 100, top);
    EXPECT_EQ(ui->HitTest(Screen(400, 500)), cover->GetComponent<Graphic>());
}

TEST_F(UiTest, ButtonClicksOnlyWhenReleasedOverItWhileInteractable) {
    GameObject* go = Widget<Button>("Play", 960, 540, 300, 100);
    auto* button = go->GetComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Click(960, 540);
    EXPECT_EQ(clicks, 1);

    // A click needs both press and release over the button, while a release anywhere ends the
    // pressed state.
    ui->PointerDown(0, Screen(960, 540));
    EXPECT_TRUE(button->isPressed());
    ui->PointerUp(0, Screen(100, 100));  // dragged off before letting go
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());

    // A covering panel takes the click.
    GameObject* panel = Widget("Panel", 960, 540, 1920, 1080);
    Click(960, 540);
    EXPECT_EQ(clicks, 1);
    // Hidden again, or it would go on taking the clicks that follow.
    panel->SetActive(false);

    button->SetInteractable(false);
    Click(960, 540);
    EXPECT_EQ(clicks, 1);
    engine->RunFrame(1 / 60.0f);
    EXPECT_EQ(go->GetComponent<Image>()->tint, button->disabledColor);
    button->SetInteractable(true);
    engine->RunFrame(1 / 60.0f);
    EXPECT_EQ(go->GetComponent<Image>()->tint, button->highlightedColor);  // the mouse is over it
    ui->PointerMove(0, Screen(10, 10));
    engine->RunFrame(1 / 60.0f);
    EXPECT_EQ(go->GetComponent<Image>()->tint, button->normalColor);
    // Clicks by object name, although the pointer has moved away to (10, 10).
    ui->ClickObject("Play");
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, ButtonListenersFromDataCallNamedOperations) {
    test::TempDir dir;
    dir.Write("resources/Menu.json", R"({
      "name": "Menu",
      "components": [{"type": "Canvas"}],
      "children": [
        {"name": "Manager", "components": [{"type": "Counter"}]},
        {"name": "Panel", "components": [{"type": "RectTransform"}]},
        {"name": "Start", "components": [
          {"type": "RectTransform", "fields": {"anchoredPosition": [0, 0], "sizeDelta": [200, 80]}},
          {"type": "Image", "fields": {"color": "#3070e0", "cornerRadius": 12}},
          {"type": "Button", "fields": {"onClick": [
            {"target": "@/Manager", "method": "Count"},
            {"target": "@/Manager", "method": "Counter.Add", "arg": 10},
            {"target": "@/Manager", "method": "Say", "arg": "go"},
            {"target": "@/Panel", "method": "GameObject.SetActive", "arg": false}]}}]}]})");
    Settings s;
    s.Set("assets", dir.str());
    // Replaces the fixture's engine, since the asset folder is a setting given at creation. ui is
    // fetched again, but canvas still points into the old engine, so Widget must not be used from
    // here on.
    engine = test::MakeEngine(s);
    // Has to come before the template is loaded, as its data names the type Counter.
    engine->registry().Register<Counter>("Counter");
    ui = engine->System<UiSystem>();
    const Template* t = engine->assets().Load<Template>("Menu");
    ASSERT_NE(t, nullptr);
    GameObject* menu = engine->Instantiate(*t);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui->ClickObject("Start"));
    auto* counter = menu->transform().Find("Manager")->gameObject().GetComponent<Counter>();
    // One click runs all the listeners: Count adds 1 and Add its arg of 10.
    EXPECT_EQ(counter->clicks, 11);
    EXPECT_EQ(counter->said, "go");
    EXPECT_FALSE(menu->transform().Find("Panel")->gameObject().activeSelf());

    // The listener holds its component: once that is gone a click names what is missing.
    engine->Destroy(counter);
    test::RunFrames(*engine, 1);
    ASSERT_TRUE(ui->ClickObject("Start"));
    EXPECT_EQ(engine->log().Count("Listener \"Count\": its component on Manager is gone"), 1);
}

TEST_F(UiTest, InputFieldEditing) {
    GameObject* go = Widget<InputField>("Name", 960, 540, 600, 90);
    GameObject* label = engine->CreateGameObject("Text", go);
    label->AddComponent<RectTransform>();
    auto* text = label->AddComponent<Text>();
    auto* field = go->GetComponent<InputField>();
    field->textComponent = text;
    field->characterLimit = 8;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

    EXPECT_FALSE(ui->TypeText("ignored"));  // nothing focused yet
    Click(960, 540);
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(ui->focused(), field);
    ui->TypeText("Héllo");
    EXPECT_EQ(field->text(), "Héllo");
    EXPECT_EQ(field->caretPosition(), 5);  // code points, not bytes
    // The caret goes from 5 to 3, just behind the first 'l', so backspace takes that one and
    // leaves the caret at 2.
    ui->PressEditKey("left");
    ui->PressEditKey("left");
    ui->PressEditKey("backspace");  // removes the first 'l'
    EXPECT_EQ(field->text(), "Hélo");
    EXPECT_EQ(field->caretPosition(), 2);
    // Without tab and newline ten characters arrive, but with four in the field the limit of 8
    // leaves room for XYZ1 alone. They go in at caret 2, between "Hé" and "lo".
    ui->TypeText("\tXYZ\n1234567");  // control characters dropped, the limit holds
    EXPECT_EQ(field->text(), "HéXYZ1lo");
    ui->PressEditKey("home");
    ui->PressEditKey("backspace");  // nothing before the caret
    ui->PressEditKey("delete");
    EXPECT_EQ(field->text(), "éXYZ1lo");
    EXPECT_EQ(changes.back(), "éXYZ1lo");
    // One call per edit, not per character: Héllo, the backspace, XYZ1 and the delete.
    EXPECT_EQ(changes.size(), 4u);  // the backspace at the start changed nothing
    engine->RunFrame(1 / 60.0f);
    EXPECT_EQ(text->text, "éXYZ1lo");
    ui->PressEditKey("enter");
    EXPECT_FALSE(field->isFocused());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], "éXYZ1lo");

    // Clicking elsewhere ends an edit as well.
    Click(960, 540);
    ASSERT_TRUE(field->isFocused());
    // No widget lies at (100, 100), so a press on an empty place is enough to end the edit.
    Click(100, 100);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(UiTest, TouchHoldButtonsHoldPerFinger) {
    auto* throttle =
        Widget<TouchHoldButton>("Throttle", 200, 200, 200, 200)->GetComponent<TouchHoldButton>();
    auto* brake =
        Widget<TouchHoldButton>("Brake", 600, 200, 200, 200)->GetComponent<TouchHoldButton>();
    // Two pointer ids stand for two fingers, and each button stays tied to the id that pressed it.
    ui->PointerDown(1, Screen(200, 200));
    ui->PointerDown(2, Screen(600, 200));
    EXPECT_TRUE(throttle->isHeld());
    EXPECT_TRUE(brake->isHeld());
    ui->PointerMove(1, Screen(900, 900));  // a thumb sliding off keeps holding
    EXPECT_TRUE(throttle->isHeld());
    // Let go far from the button: the id decides, not the position.
    ui->PointerUp(1, Screen(900, 900));
    EXPECT_FALSE(throttle->isHeld());
    EXPECT_TRUE(brake->isHeld());
    brake->gameObject().SetActive(false);  // a hidden button lets go
    EXPECT_FALSE(brake->isHeld());
    brake->gameObject().SetActive(true);
    // The late release of a finger whose button was hidden meanwhile must not bring the hold back.
    ui->PointerUp(2, Screen(600, 200));
    EXPECT_FALSE(brake->isHeld());
}

TEST_F(UiTest, OnScreenButtonHoldsItsInputControl) {
    GameObject* go = Widget<OnScreenButton>("Jump", 300, 300, 150, 150);
    auto* osb = go->GetComponent<OnScreenButton>();
    // Set before the first frame, since that is when Start looks at it.
    osb->controlPath = "<Gamepad>/buttonSouth";
    auto* input = engine->System<InputSystem>();
    engine->RunFrame(1 / 60.0f);  // Start checks the path
    ui->PointerDown(1, Screen(300, 300));
    engine->RunFrame(1 / 60.0f);
    EXPECT_TRUE(osb->isHolding());
    EXPECT_TRUE(input->IsControlPressed("<Gamepad>/buttonSouth"));
    ui->PointerUp(1, Screen(300, 300));
    engine->RunFrame(1 / 60.0f);
    EXPECT_FALSE(input->IsControlPressed("<Gamepad>/buttonSouth"));

    GameObject* bad = Widget<OnScreenButton>("Bad", 800, 300, 150, 150);
    bad->GetComponent<OnScreenButton>()->controlPath = "<Gamepad>/noSuchButton";
    engine->RunFrame(1 / 60.0f);
    ui->PointerDown(2, Screen(800, 300));
    // A path that names no control leaves the button unable to hold even when pressed, and the log
    // has to quote that path.
    EXPECT_FALSE(bad->GetComponent<OnScreenButton>()->isHolding());
    bool logged = false;
    for (auto& line : engine->log().Lines())
        logged |= line.text.find("<Gamepad>/noSuchButton") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace rh
