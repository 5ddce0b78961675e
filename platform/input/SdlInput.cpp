/*
 * Turns SDL keyboard and controller events into channel values on one keyboard device and one
 * device per open controller. HandleEvent sorts the events and passes them to the key, button and
 * axis handlers. Keys go through a scancode table built once in the constructor, while buttons and
 * axes look up their control by name in the gamepad layout. Open controllers live in pads_ and are
 * found by SDL's instance id. A newly opened one has its present buttons and axes fed through the
 * same handlers, so its device starts in step with the hardware.
 */
#include "platform/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace rh {

namespace {

// Stick values inside the inner ring are noise and beyond the outer ring are full travel.
constexpr float kStickDeadInner = 0.125f;
constexpr float kStickDeadOuter = 0.925f;

// Keys whose names follow no numbered or alphabetic run; the constructor's loops cover letters,
// digits, function keys and numpad digits.
const std::pair<SDL_Scancode, const char*> kKeys[] = {
    {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_ESCAPE, "escape"},
    {SDL_SCANCODE_TAB, "tab"},
    {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_LSHIFT, "leftShift"},
    {SDL_SCANCODE_RSHIFT, "rightShift"},
    {SDL_SCANCODE_LCTRL, "leftCtrl"},
    {SDL_SCANCODE_RCTRL, "rightCtrl"},
    {SDL_SCANCODE_LALT, "leftAlt"},
    {SDL_SCANCODE_RALT, "rightAlt"},
    {SDL_SCANCODE_UP, "upArrow"},
    {SDL_SCANCODE_DOWN, "downArrow"},
    {SDL_SCANCODE_LEFT, "leftArrow"},
    {SDL_SCANCODE_RIGHT, "rightArrow"},
    {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},
    {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_SEMICOLON, "semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "quote"},
    {SDL_SCANCODE_GRAVE, "backquote"},
    {SDL_SCANCODE_LEFTBRACKET, "leftBracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rightBracket"},
    {SDL_SCANCODE_BACKSLASH, "backslash"},
    {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
    {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_PAGEUP, "pageUp"},
    {SDL_SCANCODE_PAGEDOWN, "pageDown"},
    {SDL_SCANCODE_CAPSLOCK, "capsLock"},
    {SDL_SCANCODE_KP_ENTER, "numpadEnter"},
    {SDL_SCANCODE_KP_PLUS, "numpadPlus"},
    {SDL_SCANCODE_KP_MINUS, "numpadMinus"},
};

// Face buttons are named by position, so A becomes "buttonSouth" and X "buttonWest". Buttons
// without a name here, such as the guide button, give null, and OnButton drops them.
const char* ButtonName(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return "buttonSouth";
        case SDL_CONTROLLER_BUTTON_B:
            return "buttonEast";
        case SDL_CONTROLLER_BUTTON_X:
            return "buttonWest";
        case SDL_CONTROLLER_BUTTON_Y:
            return "buttonNorth";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "select";
        case SDL_CONTROLLER_BUTTON_START:
            return "start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return "leftStickPress";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return "rightStickPress";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "leftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "rightShoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "dpad/up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "dpad/down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "dpad/left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "dpad/right";
        default:
            return nullptr;
    }
}

// The dead zone works on the length of the vector rather than on each axis, so the direction is
// kept. Lengths from 0.125 to 0.925 are stretched over 0 to 1: (0.525, 0) gives (0.525 - 0.125) /
// 0.8 = 0.5, so the result is (0.5, 0). The early return also keeps a zero length out of the
// division.
glm::vec2 RadialDeadZone(glm::vec2 v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length <= kStickDeadInner) return {0.0f, 0.0f};
    // The cap matters for corners: (1, 1) has length 1.414 and would scale past 1, but comes out
    // as about (0.707, 0.707).
    float scaled = std::min(1.0f, (length - kStickDeadInner) / (kStickDeadOuter - kStickDeadInner));
    return v * (scaled / length);
}

}  // namespace

SdlInput::SdlInput()
    : scancodeChannel_(SDL_NUM_SCANCODES, -1),
      pressedWithAlt_(static_cast<size_t>(InputLayout::Keyboard().channelCount()), false) {
    const InputLayout& layout = InputLayout::Keyboard();
    // Only the first channel of a control is used. A name the layout does not know leaves the
    // scancode at -1, which OnKey ignores.
    auto map = [&](int scancode, const std::string& name) {
        if (const InputControl* c = layout.Find(name)) scancodeChannel_[scancode] = c->channels[0];
    };
    // This relies on SDL numbering A to Z consecutively: i = 2 pairs SDL_SCANCODE_C with "c".
    for (int i = 0; i < 26; ++i) map(SDL_SCANCODE_A + i, std::string(1, char('a' + i)));
    // SDL places 0 after 9, so the loop ends at "9" and zero is mapped on its own; the numpad
    // digits below follow the same order.
    for (int i = 0; i < 9; ++i) map(SDL_SCANCODE_1 + i, std::string(1, char('1' + i)));
    map(SDL_SCANCODE_0, "0");
    for (int i = 0; i < 12; ++i) map(SDL_SCANCODE_F1 + i, "f" + std::to_string(i + 1));
    for (int i = 0; i < 9; ++i) map(SDL_SCANCODE_KP_1 + i, "numpad" + std::to_string(i + 1));
    map(SDL_SCANCODE_KP_0, "numpad0");
    for (const auto& [scancode, name] : kKeys) map(scancode, name);
}

SdlInput::~SdlInput() {
    // Once SDL's controller subsystem has shut down it has closed them itself.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // Pad holds a plain controller pointer and has no destructor of its own, so the handles are
    // closed here; the Gamepad objects go with their unique_ptr.
    for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
}

// The keyboard comes first, then the pads in the order they were opened. The pointers are
// borrowed: a pad's pointer survives growth of pads_, because the Gamepad is on the heap, but dies
// when RemoveGamepad erases the pad.
std::vector<InputDevice*> SdlInput::devices() {
    std::vector<InputDevice*> out{&keyboard_};
    for (Pad& pad : pads_) out.push_back(pad.device.get());
    return out;
}

std::vector<const InputDevice*> SdlInput::devices() const {
    std::vector<const InputDevice*> out{&keyboard_};
    for (const Pad& pad : pads_) out.push_back(pad.device.get());
    return out;
}

void SdlInput::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key produces repeated key-down events. Skipping them keeps pressedWithAlt_ at
            // what it was on the real press, even if Alt goes down later.
            if (!event.key.repeat)
                OnKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN,
                      (event.key.keysym.mod & KMOD_ALT) != 0);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here "which" is a device index, whereas in the removal, button and axis events it is
            // an instance id. The two must not be mixed.
            AddGamepad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            RemoveGamepad(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad* pad = FindPad(event.cbutton.which))
                OnButton(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* pad = FindPad(event.caxis.which))
                OnAxis(*pad, event.caxis.axis, event.caxis.value);
            break;
        default:
            break;
    }
}

void SdlInput::OpenConnectedGamepads() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // SDL counts joysticks of all kinds, so those without a controller mapping are skipped. The
    // index i is the device index AddGamepad expects.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) AddGamepad(i);
}

void SdlInput::OnKey(int scancode, bool down, bool alt) {
    if (scancode < 0 || scancode >= static_cast<int>(scancodeChannel_.size())) return;
    int channel = scancodeChannel_[scancode];
    if (channel < 0) return;
    keyboard_.SetChannel(channel, down ? 1.0f : 0.0f);
    // A release leaves the flag alone, so PressedWithAlt still answers for the last press after
    // the key is up.
    if (down) pressedWithAlt_[static_cast<size_t>(channel)] = alt;
}

// False for a channel outside the keyboard's range and for one that has not been pressed yet.
bool SdlInput::PressedWithAlt(int channel) const {
    return channel >= 0 && static_cast<size_t>(channel) < pressedWithAlt_.size() &&
           pressedWithAlt_[static_cast<size_t>(channel)];
}

void SdlInput::AddGamepad(int deviceIndex) {
    // SDL announces the controllers present at start even when they were opened already.
    if (FindPad(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    Pad pad;
    pad.controller = controller;
    // The device index can shift as devices come and go, so the pad is filed under its instance
    // id, which later events carry.
    pad.instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    const char* name = SDL_GameControllerName(controller);
    pad.device = std::make_unique<Gamepad>(name ? name : "Gamepad");
    pads_.push_back(std::move(pad));
    Pad& added = pads_.back();
    // Events report changes only, so a button already held when the controller is opened has to be
    // read here; the axes below are read for the same reason.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        OnButton(added, b, SDL_GameControllerGetButton(controller, SDL_GameControllerButton(b)));
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
        OnAxis(added, a, SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(a)));
}

// The handle is closed before erase drops it. Erasing moves later pads down, so a Pad pointer from
// FindPad must not be kept across this call; adding a pad can move them too.
void SdlInput::RemoveGamepad(int32_t instanceId) {
    auto it = std::find_if(pads_.begin(), pads_.end(),
                           [&](const Pad& p) { return p.instanceId == instanceId; });
    if (it == pads_.end()) return;
    SDL_GameControllerClose(it->controller);
    pads_.erase(it);
}

SdlInput::Pad* SdlInput::FindPad(int32_t instanceId) {
    for (Pad& pad : pads_)
        if (pad.instanceId == instanceId) return &pad;
    return nullptr;
}

void SdlInput::OnButton(Pad& pad, int button, bool down) {
    const char* name = ButtonName(button);
    if (!name) return;
    if (const InputControl* c = InputLayout::Gamepad().Find(name))
        pad.device->SetControl(*c, down ? 1.0f : 0.0f);
}

void SdlInput::OnAxis(Pad& pad, int axis, int16_t value) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
    bool trigger =
        axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // The 16-bit range is lopsided: -32768 / 32767 falls just below -1 and is clamped to -1.
    // Triggers are clamped at 0 instead, and 16384 becomes about 0.5.
    float scaled = std::clamp(value / 32767.0f, trigger ? 0.0f : -1.0f, 1.0f);
    pad.raw[axis] = scaled;
    if (!trigger) {
        // An event carries one axis, but the dead zone needs both, so the stick is rebuilt from
        // the values kept in raw. The new value must be stored before this call.
        WriteSticks(pad);
        return;
    }
    const char* name = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? "leftTrigger" : "rightTrigger";
    pad.device->SetControl(*InputLayout::Gamepad().Find(name), scaled);
}

// SDL's stick Y grows downwards; ours grows upwards.
void SdlInput::WriteSticks(Pad& pad) {
    // Both sticks are written even if one moved; the other just gets its value again. A raw Y of
    // -0.5, the stick pushed up, becomes 0.5 before the dead zone.
    const InputLayout& layout = InputLayout::Gamepad();
    glm::vec2 left(pad.raw[SDL_CONTROLLER_AXIS_LEFTX], -pad.raw[SDL_CONTROLLER_AXIS_LEFTY]);
    glm::vec2 right(pad.raw[SDL_CONTROLLER_AXIS_RIGHTX], -pad.raw[SDL_CONTROLLER_AXIS_RIGHTY]);
    pad.device->SetControl(*layout.Find("leftStick"), RadialDeadZone(left));
    pad.device->SetControl(*layout.Find("rightStick"), RadialDeadZone(right));
}

}  // namespace rh
