/*
 * Feeds scripted and on-screen input to an input system and checks what actions read from it frame
 * by frame. A definition is put together as JSON text and loaded against an InputSystem, and the
 * actions found in it are enabled. Control values are then set and taken over by BeginFrame, so a
 * change has to come before the BeginFrame whose results it should affect. Lookups, load errors,
 * direct control queries and an asset that outlives its input system are covered too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputAction.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/InputSystem.h"

namespace rh {
namespace {

// A one-map definition with the given actions and bindings (JSON list bodies).
std::string Definition(const std::string& actions, const std::string& bindings) {
    // Both bodies are pasted in unchanged, so the caller writes the commas between entries. The
    // map is fixed as "Main" and is the only one, which is what "Main/Fire" and "maps[0]" in the
    // tests rely on.
    return R"({"name": "Test", "maps": [{"name": "Main", "id": "m1", "actions": [)" + actions +
           R"(], "bindings": [)" + bindings + R"(]}], "controlSchemes": []})";
}

const char* kButton = R"({"name": "Fire", "type": "Button", "id": "a1",
                          "expectedControlType": "Button"})";

class InputActionTest : public ::testing::Test {
protected:
    std::unique_ptr<InputActionAsset> Build(const std::string& actions,
                                            const std::string& bindings) {
        // The asset is tied to the fixture's input, which outlives it as long as the asset is a
        // local of the test body.
        return InputActionAsset::FromJson(Definition(actions, bindings), input, "test.json");
    }
    ScriptedInput& script() { return input.scripted(); }

    InputSystem input;
};

TEST_F(InputActionTest, PressedAndReleasedThisFrameLastExactlyOneFrame) {
    auto asset = Build(kButton, R"({"path": "<Keyboard>/space", "action": "Fire"})");
    InputAction* fire = asset->FindAction("Fire", true);
    fire->Enable();
    struct Step {
        bool hold;
        bool pressed, pressedThisFrame, releasedThisFrame;
    };
    // Holding through frames 1 and 2 gives one press edge in frame 1, and letting go gives one
    // release edge in frame 3. Frames 0 and 4 show that nothing is reported without a change.
    const Step steps[] = {
        {false, false, false, false}, {true, true, true, false},    {true, true, false, false},
        {false, false, false, true},  {false, false, false, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        script().SetValue("<Keyboard>/space", steps[i].hold ? 1.0f : 0.0f);
        input.BeginFrame();
        EXPECT_EQ(fire->IsPressed(), steps[i].pressed);
        EXPECT_EQ(fire->WasPressedThisFrame(), steps[i].pressedThisFrame);
        EXPECT_EQ(fire->WasReleasedThisFrame(), steps[i].releasedThisFrame);
    }
}

TEST_F(InputActionTest, TapBetweenTwoFramesStillPressesForOneFrame) {
    auto asset = Build(kButton, R"({"path": "<Gamepad>/buttonSouth", "action": "Fire"})");
    InputAction* fire = asset->FindAction("Fire");
    fire->Enable();
    input.BeginFrame();
    // Both changes fall between two BeginFrame calls, so the button is already up when the next
    // frame begins. The press must be reported then all the same, and the release is put off to
    // the frame after.
    script().Press("<Gamepad>/buttonSouth");
    script().Release("<Gamepad>/buttonSouth");
    input.BeginFrame();
    EXPECT_TRUE(fire->WasPressedThisFrame());
    input.BeginFrame();
    EXPECT_TRUE(fire->WasReleasedThisFrame());
    EXPECT_FALSE(fire->IsPressed());
}

TEST_F(InputActionTest, DisabledActionReadsNothingAndHeldButtonIsNoNewPressOnEnable) {
    auto asset = Build(std::string(kButton) + R"(, {"name": "Steer", "type": "Value", "id": "a2",
                           "expectedControlType": "Vector2", "initialStateCheck": true})",
                       R"({"path": "<Gamepad>/rightTrigger", "action": "Fire"},
                          {"path": "<Gamepad>/leftStick", "action": "Steer"})");
    InputAction* fire = asset->FindAction("Fire");
    InputAction* steer = asset->FindAction("Steer");
    // Set while both actions are disabled and not set again, so what is read after Enable comes
    // from controls already held.
    script().SetValue("<Gamepad>/rightTrigger", 1.0f);
    script().SetVector("<Gamepad>/leftStick", {0.5f, -0.25f});
    input.BeginFrame();
    EXPECT_FALSE(fire->IsPressed());
    EXPECT_EQ(fire->ReadValue<float>(), 0.0f);
    EXPECT_EQ(steer->ReadValue<glm::vec2>(), glm::vec2(0.0f));

    asset->Enable();
    input.BeginFrame();
    EXPECT_TRUE(fire->IsPressed());
    EXPECT_FALSE(fire->WasPressedThisFrame()) << "held before enabling: no press edge";
    EXPECT_EQ(steer->ReadValue<glm::vec2>(), glm::vec2(0.5f, -0.25f));

    asset->Disable();
    // Disable clears the readings at once, without a BeginFrame; the next frame leaves Steer at
    // zero although the stick is still scripted off centre.
    EXPECT_FALSE(fire->IsPressed());
    EXPECT_FALSE(fire->WasPressedThisFrame());
    EXPECT_EQ(fire->ReadValue<float>(), 0.0f);
    EXPECT_EQ(steer->ReadValue<glm::vec2>(), glm::vec2(0.0f));
    input.BeginFrame();
    EXPECT_EQ(steer->ReadValue<glm::vec2>(), glm::vec2(0.0f));
}

TEST_F(InputActionTest, NotificationsFollowPressAndRelease) {
    auto asset = Build(kButton, R"({"path": "<Gamepad>/rightTrigger", "action": "Fire"})");
    InputAction* fire = asset->FindAction("Fire");
    std::vector<std::string> heard;
    auto note = [&](const char* what) {
        // The text pointer is captured by value, since the returned lambda outlives the parameter;
        // the list is captured by reference and shared by the three listeners.
        return [&heard, what](const InputAction::CallbackContext& c) {
            heard.push_back(std::string(what) + " " + std::to_string(c.ReadValue<float>()));
        };
    };
    fire->started.Add(note("started"));
    fire->performed.Add(note("performed"));
    fire->canceled.Add(note("canceled"));
    fire->Enable();
    // 0.25 only starts the action, 1.0 performs it, the second 1.0 changes nothing and raises no
    // notification, and 0 cancels it: four frames, three entries.
    for (float v : {0.25f, 1.0f, 1.0f, 0.0f}) {
        script().SetValue("<Gamepad>/rightTrigger", v);
        input.BeginFrame();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"started 0.250000", "performed 1.000000",
                                               "canceled 0.000000"}));
}

TEST_F(InputActionTest, OnScreenHoldActsAsThePadButtonUntilEveryHolderLetsGo) {
    auto asset = Build(kButton, R"({"path": "<Gamepad>/buttonSouth", "action": "Fire"})");
    InputAction* fire = asset->FindAction("Fire");
    fire->Enable();
    input.onScreen().Hold("<Gamepad>/buttonSouth");
    // Holds are counted: two of them need two releases, so the first Release leaves the button
    // down.
    input.onScreen().Hold("<Gamepad>/buttonSouth");
    input.BeginFrame();
    EXPECT_TRUE(fire->WasPressedThisFrame());
    input.onScreen().Release("<Gamepad>/buttonSouth");
    input.BeginFrame();
    EXPECT_TRUE(fire->IsPressed());
    input.onScreen().Release("<Gamepad>/buttonSouth");
    input.BeginFrame();
    EXPECT_TRUE(fire->WasReleasedThisFrame());
    EXPECT_THROW(input.onScreen().Hold("<Gamepad>/leftStick"), std::invalid_argument);
}

TEST_F(InputActionTest, LookupsAndValueTypes) {
    auto asset = Build(kButton, R"({"path": "<Keyboard>/f", "action": "Fire"})");
    InputAction* fire = asset->FindAction("Fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(asset->FindAction("a1"), fire);
    EXPECT_EQ(asset->FindAction("Main/Fire"), fire);
    EXPECT_EQ(asset->FindAction("fire"), nullptr) << "names are exact";
    EXPECT_EQ(asset->FindAction("Missing"), nullptr);
    // With true as second argument a failed lookup throws instead of returning null.
    EXPECT_THROW(asset->FindAction("Missing", true), std::out_of_range);
    EXPECT_THROW(asset->FindActionMap("Other", true), std::out_of_range);
    // Fire yields a float, so asking for a vector is an error and not a zero value.
    EXPECT_THROW(fire->ReadValue<glm::vec2>(), std::logic_error);
}

TEST_F(InputActionTest, BadDefinitionsNameTheFieldAtFault) {
    struct Case {
        std::string text;
        std::string mention;
    };
    const std::string fire = kButton;
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"name": "Test"})", "maps: missing"},
        {Definition(R"({"name": "X", "type": "Toggle"})", ""), "maps[0].actions[0].type"},
        {Definition(fire, R"({"path": "<Keyboard>/nope", "action": "Fire"})"),
         "maps[0].bindings[0]: unknown control path \"<Keyboard>/nope\""},
        {Definition(fire, R"({"path": "<Keyboard>/a", "action": "Jump"})"),
         "maps[0].bindings[0]: binding \"<Keyboard>/a\" names action \"Jump\""},
        {Definition(fire, R"({"name": "up", "path": "<Keyboard>/w", "action": "Fire",
                              "isPartOfComposite": true})"),
         "maps[0].bindings[0]: composite part \"up\""},
        {Definition(fire, R"({"path": "<Keyboard>/a", "action": "Fire",
                              "processors": "invert"})"),
         "maps[0].bindings[0].processors"},
        {Definition(fire, R"({"path": 5, "action": "Fire"})"), "maps[0].bindings[0].path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            InputActionAsset::FromJson(c.text, input, "test.json");
            // Reached only when loading did not throw; an exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const InputDefinitionError& e) {
            std::string message = e.what();
            // rfind with position 0 can only match at the front, so this checks that the message
            // begins with the source name.
            EXPECT_EQ(message.rfind("test.json: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.mention), std::string::npos) << message;
        }
    }
}

TEST_F(InputActionTest, DirectControlTestSeesEveryDevice) {
    input.BeginFrame();
    // The key is held on screen, not scripted, and is queried by path with no asset loaded. The
    // press edge lasts one frame, while the pressed state stays.
    input.onScreen().Hold("<Keyboard>/o");
    input.BeginFrame();
    EXPECT_TRUE(input.IsControlPressed("<Keyboard>/o"));
    EXPECT_TRUE(input.WasControlPressedThisFrame("<Keyboard>/o"));
    input.BeginFrame();
    EXPECT_TRUE(input.IsControlPressed("<Keyboard>/o"));
    EXPECT_FALSE(input.WasControlPressedThisFrame("<Keyboard>/o"));
    EXPECT_FALSE(input.IsControlPressed("<Keyboard>/p"));
}

TEST_F(InputActionTest, SetOutlivingTheInputSystemIsLetGo) {
    auto system = std::make_unique<InputSystem>();
    auto asset = InputActionAsset::FromJson(
        Definition(kButton, R"({"path": "<Keyboard>/f", "action": "Fire"})"), *system);
    InputAction* fire = asset->FindAction("Fire");
    fire->Enable();
    system->scripted().Press("<Keyboard>/f");
    system->BeginFrame();
    ASSERT_TRUE(fire->WasPressedThisFrame());
    // The asset outlives the system it was loaded with: its pointer must turn null, and the press
    // seen just before must read false.
    system.reset();
    EXPECT_EQ(asset->system(), nullptr);
    EXPECT_FALSE(fire->WasPressedThisFrame());
}

}  // namespace
}  // namespace rh
