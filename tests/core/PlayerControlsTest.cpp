/*
 * Tests the player's input actions from their stored definition up to the component that owns a
 * set of them. Controls are set on scripted devices, a new frame is begun, and the actions of the
 * enabled PlayerControls are then read directly or heard through callbacks. Several sets can share
 * one input system, where key remaps, on-screen keys, binding masks and device lists decide which
 * control reaches which action. The last test edits copies of the definition and expects both the
 * asset checker and the constructor to refuse them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/PlayerControls.h"
#include "game/PlayerInputBehaviour.h"
#include "platform/assets/AssetChecker.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/input/InputSystem.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

class PlayerControlsTest : public ::testing::Test {
protected:
    // Sets the controls for one frame (everything else released) and runs it.
    void Frame(const std::vector<std::pair<const char*, glm::vec2>>& controls) {
        // Clearing first keeps the controls of an earlier call from staying held. A button or
        // trigger is given as a vector with its value in x.
        input.scripted().ReleaseAll();
        for (const auto& [path, value] : controls) input.scripted().SetVector(path, value);
        input.BeginFrame();
    }

    PlayerControlsTest() : input(*engine.AddSystem(std::make_unique<InputSystem>())) {
        engine.log().SetEcho(false);
    }

    // engine has to stay before input: members are set up in this order, and input refers to the
    // system that the constructor adds to engine.
    Engine engine;
    InputSystem& input;
};

TEST_F(PlayerControlsTest, DefinitionHasTheActionsAndBindingsInOrder) {
    PlayerControls controls(engine);
    // The order matters: the same index is used below for this list, the accessors and the
    // enumeration. Names are matched letter by letter, "ChoostCar Right" included.
    const std::vector<std::pair<std::string, InputActionType>> actions = {
        {"Turn Right and Left", InputActionType::Value},
        {"Speed", InputActionType::Button},
        {"Stop", InputActionType::Button},
        {"Drift", InputActionType::Button},
        {"Jump", InputActionType::Button},
        {"Flip", InputActionType::Button},
        {"ChooseCar Left", InputActionType::Button},
        {"ChoostCar Right", InputActionType::Button},
        {"Start", InputActionType::Button},
        {"Buy", InputActionType::Button},
        {"Ads", InputActionType::Button},
        {"Pause", InputActionType::Button},
        {"Pause Continue", InputActionType::Button},
        {"Pause Quit", InputActionType::Button},
        {"Next Level", InputActionType::Button},
        {"Final Quit", InputActionType::Button},
        {"Final Ads", InputActionType::Button},
        {"Replay", InputActionType::Button},
        {"ChangeMaterial", InputActionType::Button},
    };
    PlayerControls::PlayerActions p = controls.Player();
    // One accessor per action, in the order of the list above, so two accessors that were swapped
    // show up at their index.
    const std::vector<InputAction*> accessors = {
        p.TurnRightandLeft(),
        p.Speed(),
        p.Stop(),
        p.Drift(),
        p.Jump(),
        p.Flip(),
        p.ChooseCarLeft(),
        p.ChoostCarRight(),
        p.Start(),
        p.Buy(),
        p.Ads(),
        p.Pause(),
        p.PauseContinue(),
        p.PauseQuit(),
        p.NextLevel(),
        p.FinalQuit(),
        p.FinalAds(),
        p.Replay(),
        p.ChangeMaterial(),
    };
    std::vector<InputAction*> enumerated(controls.begin(), controls.end());
    ASSERT_EQ(enumerated.size(), actions.size());
    // Starts with the id of the map; the loops add those of the actions and bindings, and the
    // count at the end finds a repeated one.
    std::set<std::string> ids{p.Get()->id()};
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(actions[i].first);
        EXPECT_EQ(enumerated[i]->name(), actions[i].first);
        EXPECT_EQ(enumerated[i]->type(), actions[i].second);
        EXPECT_EQ(enumerated[i]->initialStateCheck(), i == 0);
        EXPECT_EQ(accessors[i], enumerated[i]);
        EXPECT_TRUE(controls.Contains(accessors[i]));
        ids.insert(enumerated[i]->id());
    }
    EXPECT_TRUE(p.TurnRightandLeft()->readsVector());
    EXPECT_EQ(p.Get()->name(), "Player");
    EXPECT_EQ(static_cast<InputActionMap*>(p), p.Get());
    EXPECT_EQ(controls.asset->name(), "PlayerControls");
    EXPECT_TRUE(controls.controlSchemes().empty());

    struct Binding {
        const char* action;
        const char* path;
        const char* name;  // composite head or part
        bool composite, part;
    };
    // The composite is a head named AD followed by its four parts. "up" and "down" have an empty
    // path, so just A and D feed it.
    const Binding bindings[] = {
        {"Turn Right and Left", "<Gamepad>/leftStick", "", false, false},
        {"Turn Right and Left", "2DVector", "AD", true, false},
        {"Turn Right and Left", "", "up", false, true},
        {"Turn Right and Left", "", "down", false, true},
        {"Turn Right and Left", "<Keyboard>/a", "left", false, true},
        {"Turn Right and Left", "<Keyboard>/d", "right", false, true},
        {"Stop", "<Keyboard>/s", "", false, false},
        {"Stop", "<Gamepad>/leftTrigger", "", false, false},
        {"Jump", "<Keyboard>/space", "", false, false},
        {"Jump", "<Gamepad>/buttonSouth", "", false, false},
        {"Speed", "<Keyboard>/w", "", false, false},
        {"Speed", "<Gamepad>/rightTrigger", "", false, false},
        {"Flip", "<Keyboard>/q", "", false, false},
        {"Flip", "<Gamepad>/buttonNorth", "", false, false},
        {"ChooseCar Left", "<Keyboard>/leftArrow", "", false, false},
        {"ChooseCar Left", "<Gamepad>/dpad/left", "", false, false},
        {"ChoostCar Right", "<Keyboard>/rightArrow", "", false, false},
        {"ChoostCar Right", "<Gamepad>/dpad/right", "", false, false},
        {"Start", "<Keyboard>/enter", "", false, false},
        {"Start", "<Gamepad>/start", "", false, false},
        {"Buy", "<Gamepad>/buttonEast", "", false, false},
        {"Ads", "<Gamepad>/buttonNorth", "", false, false},
        {"Pause", "<Gamepad>/start", "", false, false},
        {"Pause Continue", "<Gamepad>/buttonSouth", "", false, false},
        {"Pause Quit", "<Gamepad>/buttonEast", "", false, false},
        {"Next Level", "<Gamepad>/buttonSouth", "", false, false},
        {"Final Quit", "<Gamepad>/buttonEast", "", false, false},
        {"Final Ads", "<Gamepad>/buttonNorth", "", false, false},
        {"Replay", "<Gamepad>/buttonWest", "", false, false},
        {"ChangeMaterial", "<Keyboard>/m", "", false, false},
        {"ChangeMaterial", "<Gamepad>/buttonWest", "", false, false},
        {"Drift", "<Keyboard>/leftShift", "", false, false},
        // Desktop additions after the original set: pad shoulders step the garage, B buys.
        {"ChooseCar Left", "<Gamepad>/leftShoulder", "", false, false},
        {"ChoostCar Right", "<Gamepad>/rightShoulder", "", false, false},
        {"Buy", "<Keyboard>/b", "", false, false},
    };
    const auto& got = controls.bindings();
    ASSERT_EQ(got.size(), std::size(bindings));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("binding " + std::to_string(i + 1));
        EXPECT_EQ(got[i].action, bindings[i].action);
        EXPECT_EQ(got[i].path, bindings[i].path);
        EXPECT_EQ(got[i].name, bindings[i].name);
        EXPECT_EQ(got[i].isComposite, bindings[i].composite);
        EXPECT_EQ(got[i].isPartOfComposite, bindings[i].part);
        EXPECT_TRUE(got[i].groups.empty());
        ids.insert(got[i].id);
    }
    // One map, 19 actions and 35 bindings make 55 ids. The set drops duplicates, so a shared id
    // would leave fewer.
    EXPECT_EQ(ids.size(), 1 + actions.size() + got.size()) << "every id is unique";
}

TEST_F(PlayerControlsTest, ActionValuesFromControls) {
    PlayerControls controls(engine);
    controls.Enable();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, glm::vec2>> controls;
        const char* action;
        glm::vec2 value;
        bool pressed;
    };
    const glm::vec2 on(1.0f, 0.0f);
    // A trigger counts as pressed at 0.5 but not at 0.49. The stick at 0.3, -0.2 has a length of
    // about 0.36 and is not pressed either. Stick and keys are not added together, or 0.3 with D
    // would give 1.3 instead of 1.
    const Case cases[] = {
        {"A and D cancel",
         {{"<Keyboard>/a", on}, {"<Keyboard>/d", on}},
         "Turn Right and Left",
         {0, 0},
         false},
        {"A steers left", {{"<Keyboard>/a", on}}, "Turn Right and Left", {-1, 0}, true},
        {"D steers right", {{"<Keyboard>/d", on}}, "Turn Right and Left", {1, 0}, true},
        {"stick as given",
         {{"<Gamepad>/leftStick", {0.3f, -0.2f}}},
         "Turn Right and Left",
         {0.3f, -0.2f},
         false},
        {"stronger of stick and keys",
         {{"<Gamepad>/leftStick", {0.3f, 0}}, {"<Keyboard>/d", on}},
         "Turn Right and Left",
         {1, 0},
         true},
        {"half trigger", {{"<Gamepad>/rightTrigger", {0.5f, 0}}}, "Speed", {0.5f, 0}, true},
        {"trigger below press point",
         {{"<Gamepad>/rightTrigger", {0.49f, 0}}},
         "Speed",
         {0.49f, 0},
         false},
        {"W is full speed", {{"<Keyboard>/w", on}}, "Speed", {1, 0}, true},
        {"left trigger brakes", {{"<Gamepad>/leftTrigger", {0.5f, 0}}}, "Stop", {0.5f, 0}, true},
        {"S brakes", {{"<Keyboard>/s", on}}, "Stop", {1, 0}, true},
        {"dpad left", {{"<Gamepad>/dpad/left", on}}, "ChooseCar Left", {1, 0}, true},
        {"dpad right is not left", {{"<Gamepad>/dpad/right", on}}, "ChooseCar Left", {0, 0}, false},
        {"shift drifts", {{"<Keyboard>/leftShift", on}}, "Drift", {1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One set of controls serves all cases, which works because Frame releases whatever the
        // last case held.
        Frame(c.controls);
        InputAction* action = controls.FindAction(c.action, true);
        glm::vec2 value = action->readsVector() ? action->ReadValue<glm::vec2>()
                                                : glm::vec2(action->ReadValue<float>(), 0);
        EXPECT_FLOAT_EQ(value.x, c.value.x);
        EXPECT_FLOAT_EQ(value.y, c.value.y);
        EXPECT_EQ(action->IsPressed(), c.pressed);
    }
    Frame({{"<Gamepad>/rightTrigger", {0.5f, 0}}});
    EXPECT_LT(controls.Player().Speed()->ReadValue<float>(), 1.0f) << "drivers compare with 1";
}

TEST_F(PlayerControlsTest, OneButtonActsForEveryInstanceAndActionBoundToIt) {
    PlayerControls car(engine);
    PlayerControls session(engine);
    PlayerControls idle(engine);
    car.Enable();
    session.Enable();
    // A frame with nothing held comes first, so the next one has a clear change from released to
    // pressed.
    Frame({});
    // The south button is bound to Jump, Pause Continue and Next Level, and one press reaches all
    // three; Replay is on the west button and stays quiet.
    Frame({{"<Gamepad>/buttonSouth", {1, 0}}});
    EXPECT_TRUE(car.Player().Jump()->WasPressedThisFrame());
    EXPECT_TRUE(session.Player().PauseContinue()->WasPressedThisFrame());
    EXPECT_TRUE(session.Player().NextLevel()->WasPressedThisFrame());
    EXPECT_TRUE(session.Player().Jump()->WasPressedThisFrame());
    EXPECT_FALSE(idle.Player().Jump()->WasPressedThisFrame()) << "never enabled";
    EXPECT_FALSE(session.Player().Replay()->WasPressedThisFrame());

    // session is disabled while the button is still held. On the next frame car sees the release
    // but session does not report one, and car stays enabled.
    session.Player().Disable();
    Frame({});
    EXPECT_TRUE(car.Player().Jump()->WasReleasedThisFrame());
    EXPECT_FALSE(session.Player().Jump()->WasReleasedThisFrame());
    EXPECT_FALSE(session.Player().enabled());
    EXPECT_TRUE(car.Player().enabled());
}

// Records each notification as a short label and its phase, in order of arrival, so a test can
// compare the whole sequence.
class Receiver : public PlayerControls::IPlayerActions {
public:
    std::vector<std::string> heard;
    void Note(const char* what, const PlayerControls::CallbackContext& c) {
        const char* phase = c.started() ? "started" : c.performed() ? "performed" : "canceled";
        heard.push_back(std::string(what) + " " + phase);
    }
    void OnTurnRightandLeft(const PlayerControls::CallbackContext& c) override { Note("Turn", c); }
    void OnSpeed(const PlayerControls::CallbackContext& c) override { Note("Speed", c); }
    void OnStop(const PlayerControls::CallbackContext& c) override { Note("Stop", c); }
    void OnDrift(const PlayerControls::CallbackContext& c) override { Note("Drift", c); }
    void OnJump(const PlayerControls::CallbackContext& c) override { Note("Jump", c); }
    void OnFlip(const PlayerControls::CallbackContext& c) override { Note("Flip", c); }
    void OnChooseCarLeft(const PlayerControls::CallbackContext& c) override { Note("Left", c); }
    void OnChoostCarRight(const PlayerControls::CallbackContext& c) override { Note("Right", c); }
    void OnStart(const PlayerControls::CallbackContext& c) override { Note("Start", c); }
    void OnBuy(const PlayerControls::CallbackContext& c) override { Note("Buy", c); }
    void OnAds(const PlayerControls::CallbackContext& c) override { Note("Ads", c); }
    void OnPause(const PlayerControls::CallbackContext& c) override { Note("Pause", c); }
    void OnPauseContinue(const PlayerControls::CallbackContext& c) override {
        Note("PauseContinue", c);
    }
    void OnPauseQuit(const PlayerControls::CallbackContext& c) override { Note("PauseQuit", c); }
    void OnNextLevel(const PlayerControls::CallbackContext& c) override { Note("NextLevel", c); }
    void OnFinalQuit(const PlayerControls::CallbackContext& c) override { Note("FinalQuit", c); }
    void OnFinalAds(const PlayerControls::CallbackContext& c) override { Note("FinalAds", c); }
    void OnReplay(const PlayerControls::CallbackContext& c) override { Note("Replay", c); }
    void OnChangeMaterial(const PlayerControls::CallbackContext& c) override {
        Note("ChangeMaterial", c);
    }
};

TEST_F(PlayerControlsTest, SetCallbacksMovesNotificationsToTheNewReceiver) {
    PlayerControls controls(engine);
    Receiver first, second;
    controls.Player().SetCallbacks(&first);
    controls.Enable();
    Frame({{"<Gamepad>/start", {1, 0}}});
    Frame({});
    // The pad's start button is bound to both Start and Pause. Each action hears started and
    // performed before the next one is told, in the order of the definition; the release then
    // gives one canceled each, six notes in all.
    EXPECT_EQ(first.heard,
              (std::vector<std::string>{"Start started", "Start performed", "Pause started",
                                        "Pause performed", "Start canceled", "Pause canceled"}));
    controls.Player().SetCallbacks(&second);
    Frame({{"<Keyboard>/m", {1, 0}}});
    EXPECT_EQ(first.heard.size(), 6u) << "the old receiver hears nothing more";
    EXPECT_EQ(second.heard,
              (std::vector<std::string>{"ChangeMaterial started", "ChangeMaterial performed"}));
    // M is still held here, so the empty frame releases it. With no receiver set, the canceled
    // notice goes nowhere and the count stays at 2.
    controls.Player().SetCallbacks(nullptr);
    Frame({});
    EXPECT_EQ(second.heard.size(), 2u);
}

TEST_F(PlayerControlsTest, ForwardingMembersReachTheActionSet) {
    PlayerControls controls(engine);
    InputAction* action = nullptr;
    InputBinding mask;
    mask.path = "<Gamepad>/buttonWest";
    // The result is the index within the found action, not in the whole list. Both Replay and
    // ChangeMaterial use the west button; Replay's binding comes first, and as its single binding
    // it has index 0.
    EXPECT_EQ(controls.FindBinding(mask, action), 0);
    EXPECT_EQ(action, controls.Player().Replay());

    controls.Enable();
    // The mask leaves just the bindings with this path at work, so ChangeMaterial still answers to
    // the west button but no longer to M.
    controls.SetBindingMask(mask);
    Frame({{"<Gamepad>/buttonWest", {1, 0}}, {"<Keyboard>/m", {1, 0}}});
    EXPECT_TRUE(controls.Player().Replay()->IsPressed());
    EXPECT_TRUE(controls.Player().ChangeMaterial()->IsPressed());
    Frame({{"<Keyboard>/m", {1, 0}}});
    EXPECT_FALSE(controls.Player().ChangeMaterial()->IsPressed()) << "masked out";
    // Lifts the mask, which would otherwise also block the space key tested next.
    controls.SetBindingMask(std::nullopt);

    // Limits the set to the keyboard, so the same Jump action ignores the pad and still answers to
    // space.
    controls.SetDevices(std::vector<const InputDevice*>{&input.scripted().keyboard()});
    Frame({{"<Gamepad>/buttonSouth", {1, 0}}});
    EXPECT_FALSE(controls.Player().Jump()->IsPressed()) << "the pad is not among the devices";
    Frame({{"<Keyboard>/space", {1, 0}}});
    EXPECT_TRUE(controls.Player().Jump()->IsPressed());

    // After Dispose the asset and the Jump accessor are null and Enable throws, so code that keeps
    // a disposed set must not dereference its actions.
    controls.Dispose();
    EXPECT_EQ(controls.asset, nullptr);
    EXPECT_EQ(controls.Player().Jump(), nullptr);
    EXPECT_THROW(controls.Enable(), std::logic_error);
    input.BeginFrame();  // the disposed set is gone from the input system
}

TEST(PlayerControlsEngine, BuiltFromTheEnginesInputSystem) {
    Engine bare;
    bare.log().SetEcho(false);
    // The braces are needed: PlayerControls(bare) as a statement would declare a variable named
    // bare instead of building from the engine. This engine has no input system, hence the throw.
    EXPECT_THROW(PlayerControls{bare}, std::logic_error);

    Engine engine;
    engine.log().SetEcho(false);
    InputSystem* input = engine.AddSystem(std::make_unique<InputSystem>());
    PlayerControls controls(engine);
    controls.Enable();
    input->scripted().Press("<Keyboard>/space");
    // Here the engine's own frame moves the input on, with no call to BeginFrame. The key stays
    // held through both frames, so the second reports it as pressed but not as a new press.
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(controls.Player().Jump()->WasPressedThisFrame());
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(controls.Player().Jump()->WasPressedThisFrame());
    EXPECT_TRUE(controls.Player().Jump()->IsPressed());
}

TEST(PlayerControlsEngine, AComponentsOwnControlsReadWhileItIsEnabled) {
    Engine engine;
    engine.log().SetEcho(false);
    InputSystem* input = engine.AddSystem(std::make_unique<InputSystem>());
    // The component wakes inside AddComponent, so its controls exist and are enabled before a
    // frame has run.
    auto* reader = engine.CreateGameObject("Reader")->AddComponent<PlayerInputBehaviour>();
    ASSERT_NE(reader->control, nullptr) << "made when it woke";
    EXPECT_TRUE(reader->control->Player().enabled());

    input->scripted().Press("<Keyboard>/space");
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(reader->control->Player().Jump()->WasPressedThisFrame());

    // Takes effect at once, before the next frame. Space stays held throughout, so it is the
    // disabled set that reads nothing and not a released key.
    reader->SetEnabled(false);
    EXPECT_FALSE(reader->control->Player().enabled());
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(reader->control->Player().Jump()->IsPressed())
        << "a disabled reader reads nothing";

    reader->SetEnabled(true);
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(reader->control->Player().Jump()->IsPressed());
    EXPECT_FALSE(reader->control->Player().Jump()->WasPressedThisFrame())
        << "held, not pressed anew";
}

}  // namespace
}  // namespace rh

namespace rh {
namespace {

TEST_F(PlayerControlsTest, PlayerKeysReplaceTheBoundKeysButNotOnScreenControls) {
    PlayerControls controls(engine);
    controls.Enable();
    std::string error;
    // The set is already enabled, so a remap has to reach live bindings. leftArrow already belongs
    // to ChooseCar Left, and giving it to steering is accepted all the same.
    ASSERT_TRUE(input.RemapKey("<Keyboard>/w", "<Keyboard>/upArrow", error)) << error;
    ASSERT_TRUE(input.RemapKey("<Keyboard>/a", "<Keyboard>/leftArrow", error)) << error;
    auto p = controls.Player();
    Frame({{"<Keyboard>/w", {1, 0}}});
    EXPECT_FALSE(p.Speed()->IsPressed());
    Frame({{"<Keyboard>/upArrow", {1, 0}}});
    EXPECT_TRUE(p.Speed()->IsPressed());
    Frame({{"<Keyboard>/leftArrow", {1, 0}}});
    EXPECT_EQ(p.TurnRightandLeft()->ReadValue<glm::vec2>().x, -1.0f) << "composite parts too";
    Frame({{"<Keyboard>/a", {1, 0}}});
    EXPECT_EQ(p.TurnRightandLeft()->ReadValue<glm::vec2>().x, 0.0f);
    // The level's on-screen pedal holds the key it names.
    input.onScreen().Hold("<Keyboard>/w");
    // The frame releases the scripted keys but not the on-screen hold, which is kept apart from
    // them. The hold names W and still drives Speed though W is remapped to upArrow.
    Frame({});
    EXPECT_TRUE(p.Speed()->IsPressed());
    // The hold has to go before W is tried again, or it would press Speed by itself and hide
    // whether the remaps were cleared.
    input.onScreen().Release("<Keyboard>/w");
    input.ClearKeyRemaps();
    Frame({{"<Keyboard>/w", {1, 0}}});
    EXPECT_TRUE(p.Speed()->IsPressed());

    // Three ways to be refused: the source is not a keyboard key, the target is no key the
    // keyboard has, and the target is on the pad.
    for (auto [from, to] : {std::pair{"<Gamepad>/buttonSouth", "<Keyboard>/j"},
                            std::pair{"<Keyboard>/w", "<Keyboard>/nope"},
                            std::pair{"<Keyboard>/w", "<Gamepad>/leftStick"}}) {
        // error is shared by the three passes; clearing it keeps an old message from satisfying
        // the check.
        error.clear();
        EXPECT_FALSE(input.RemapKey(from, to, error)) << from << " -> " << to;
        EXPECT_NE(error.find("is not a key"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace rh

namespace rh {
namespace {

// The stored definition is read strictly and against the actions the game reads: each fault is
// refused naming the file and the field, by the asset check and by the game alike.
TEST(PlayerControlsDefinition, AFaultyDefinitionIsRefusedNamingTheFileAndTheField) {
    // A temporary engine with default settings tells where the real definition lies. The cases
    // edit copies of it and leave the stored file alone.
    const std::string stored =
        Engine().assets().ResourcesDir() + "/Input/PlayerControls.inputactions";
    std::ifstream in(stored);
    const nlohmann::json good = nlohmann::json::parse(in);
    // The missing action case erases index 5, so this stops the test if the stored order changes
    // and another action stands there.
    ASSERT_EQ(good["maps"][0]["actions"][5]["name"], "Flip");

    struct Case {
        const char* fault;
        std::function<void(nlohmann::json&)> edit;
        std::vector<std::string> mustSay;
    } cases[] = {
        {"unknown key",
         [](nlohmann::json& d) { d["maps"][0]["actions"][2]["intractions"] = ""; },
         {"maps[0].actions[2].intractions", "unknown key"}},
        {"missing action",
         [](nlohmann::json& d) {
             auto& actions = d["maps"][0]["actions"];
             actions.erase(actions.begin() + 5);
             // Flip's bindings go as well, so that the missing action is the one fault left in the
             // file.
             auto& bindings = d["maps"][0]["bindings"];
             // erase returns the position after the removed entry, so the loop steps forward only
             // when it keeps one.
             for (auto it = bindings.begin(); it != bindings.end();)
                 it = (*it)["action"] == "Flip" ? bindings.erase(it) : it + 1;
         },
         {"maps[0].actions", "no action \"Flip\""}},
        {"action the game does not read",
         [](nlohmann::json& d) {
             // The definition has 19 actions, at 0 to 18, so the added one is reported as
             // actions[19].
             d["maps"][0]["actions"].push_back({{"name", "Honk"}, {"type", "Button"}});
         },
         {"maps[0].actions[19].name", "\"Honk\" is not one the game reads"}},
        {"binding to no control",
         [](nlohmann::json& d) { d["maps"][0]["bindings"][3]["path"] = "<Keyboard>/wq"; },
         {"maps[0].bindings[3]", "<Keyboard>/wq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        test::TempDir dir;
        nlohmann::json doc = good;
        c.edit(doc);
        // The edited definition is the sole file written to a fresh asset folder, so exactly one
        // error is expected.
        dir.Write("resources/Input/PlayerControls.inputactions", doc.dump(2));
        Settings s;
        s.Set("assets", dir.str());
        auto engine = test::MakeEngine(s);
        const std::string file = dir.str() + "/resources/Input/PlayerControls.inputactions";

        const std::vector<std::string> errors = AssetChecker(*engine).CheckAll();
        ASSERT_EQ(errors.size(), 1u);
        // The checker's line is tested for its file alone; the field and the fault are looked for
        // in the exception's text below.
        EXPECT_EQ(errors[0].rfind(file + ": ", 0), 0u) << errors[0];
        try {
            PlayerControls controls(*engine);
            ADD_FAILURE() << "built from a faulty definition";
        } catch (const InputDefinitionError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(file + ": "), std::string::npos) << said;
            for (const std::string& words : c.mustSay)
                EXPECT_NE(said.find(words), std::string::npos) << said;
        }
    }
}

}  // namespace
}  // namespace rh
