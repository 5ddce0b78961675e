/*
 * Feeds SDL events to the InputSystem and reads the outcome through the actions of PlayerControls.
 * HandleSdlEvent takes the events in and BeginFrame starts the frame whose presses, releases and
 * values the actions then report, so each check on an action follows a BeginFrame. The keyboard
 * test makes its events by hand, while the gamepad test attaches a virtual controller and lets SDL
 * produce them.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "game/PlayerControls.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/SdlInput.h"

namespace rh {
namespace {

SDL_Event Key(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // Only the scancode names the key, so the bindings must go by physical position and not by
    // keycode.
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    return e;
}

TEST(SdlInputTest, KeyEventsDriveTheKeyboard) {
    Engine engine;
    InputSystem& input = *engine.AddSystem(std::make_unique<InputSystem>());
    PlayerControls controls(engine);
    controls.Enable();
    input.HandleSdlEvent(Key(SDL_SCANCODE_A, true));
    input.HandleSdlEvent(Key(SDL_SCANCODE_LSHIFT, true));
    input.BeginFrame();
    EXPECT_EQ(controls.Player().TurnRightandLeft()->ReadValue<glm::vec2>(), glm::vec2(-1, 0));
    EXPECT_TRUE(controls.Player().Drift()->WasPressedThisFrame());
    input.HandleSdlEvent(Key(SDL_SCANCODE_A, true, true));  // key repeat is no new press
    // A has not been released, so left and right are now both held and cancel out: -1 + 1 = 0 on
    // X.
    input.HandleSdlEvent(Key(SDL_SCANCODE_D, true));
    input.HandleSdlEvent(Key(SDL_SCANCODE_LSHIFT, false));
    input.BeginFrame();
    EXPECT_EQ(controls.Player().TurnRightandLeft()->ReadValue<glm::vec2>(), glm::vec2(0, 0));
    EXPECT_TRUE(controls.Player().Drift()->WasReleasedThisFrame());
}

// A virtual SDL controller stands in for a plugged-in pad.
class SdlGamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no SDL game controller support: " << SDL_GetError();
    }
    void TearDown() override {
        // The engine owns the input system, so it goes first, while the SDL subsystem behind any
        // open pad is still up.
        engine.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // Pumps SDL as the window owner does and runs one frame.
    void Frame() {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) input->HandleSdlEvent(e);
        // The queue is drained before this call, so everything changed since the last frame shows
        // up together in one frame.
        input->BeginFrame();
    }
    int Plug() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Declaring the full set of axes and buttons lets the tests use the SDL_CONTROLLER_*
        // constants directly as the virtual joystick's indices.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        return SDL_JoystickAttachVirtualEx(&desc);
    }
    SDL_Joystick* Joystick(int index) {
        // SDL looks up only joysticks that are already open, so this gives null until a Frame has
        // let the input system open the pad.
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    }

    // Must stay above input, whose initialiser uses it; members are initialised in the order of
    // their declaration.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    InputSystem* input = engine->AddSystem(std::make_unique<InputSystem>());
};

TEST_F(SdlGamepadTest, HotPluggedPadDrivesActionsUntilUnplugged) {
    PlayerControls controls(*engine);
    controls.Enable();
    Frame();
    ASSERT_EQ(input->sdl().gamepadCount(), 0u);
    int index = Plug();
    ASSERT_GE(index, 0) << SDL_GetError();
    Frame();
    ASSERT_EQ(input->sdl().gamepadCount(), 1u);
    input->OpenSdlGamepads();
    EXPECT_EQ(input->sdl().gamepadCount(), 1u) << "an open pad is not opened twice";

    SDL_Joystick* pad = Joystick(index);
    ASSERT_NE(pad, nullptr);
    // A virtual pad's trigger spans the whole axis: its minimum is released, 0 half way.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    Frame();
    EXPECT_EQ(controls.Player().Speed()->ReadValue<float>(), 0.0f);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away: up
    Frame();
    auto p = controls.Player();
    // One press of button A has to trigger both Jump and NextLevel.
    EXPECT_TRUE(p.Jump()->WasPressedThisFrame());
    EXPECT_TRUE(p.NextLevel()->WasPressedThisFrame());
    // On an axis from -32768 to 32767, zero is not the exact midpoint, hence the tolerance.
    EXPECT_NEAR(p.Speed()->ReadValue<float>(), 0.5f, 1e-3f);
    EXPECT_LT(p.Speed()->ReadValue<float>(), 1.0f);
    glm::vec2 steer = p.TurnRightandLeft()->ReadValue<glm::vec2>();
    EXPECT_FLOAT_EQ(steer.x, 0.0f);
    // SDL's Y axis grows downwards, so -32768 has to come out as +1.
    EXPECT_FLOAT_EQ(steer.y, 1.0f);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    // 2000 of 32767 is about 0.06, which must be read as exactly zero and not as slight steering.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 2000);  // resting noise
    Frame();
    EXPECT_EQ(p.TurnRightandLeft()->ReadValue<glm::vec2>(), glm::vec2(0, 0));

    // Button A and the half-pulled trigger are still held here, so unplugging itself has to
    // release them.
    SDL_JoystickDetachVirtual(index);
    Frame();
    EXPECT_EQ(input->sdl().gamepadCount(), 0u);
    EXPECT_TRUE(p.Jump()->WasReleasedThisFrame());
    EXPECT_EQ(p.Speed()->ReadValue<float>(), 0.0f);
}

}  // namespace
}  // namespace rh
