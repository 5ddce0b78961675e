/*
 * Resolves a control path to its layout and control, then writes the value to the device for that
 * layout. A path that does not resolve throws before a device changes.
 */
#include "platform/input/ScriptedInput.h"

namespace rh {

void ScriptedInput::SetValue(std::string_view path, float value) {
    InputLayout::Resolved r = InputLayout::Require(path);
    DeviceFor(*r.layout).SetControl(*r.control, value);
}

void ScriptedInput::SetVector(std::string_view path, glm::vec2 value) {
    InputLayout::Resolved r = InputLayout::Require(path);
    DeviceFor(*r.layout).SetControl(*r.control, value);
}

void ScriptedInput::ReleaseAll() {
    keyboard_.ResetAll();
    gamepad_.ResetAll();
}

// Layouts are compared by address, so Keyboard() must keep returning the same object.
InputDevice& ScriptedInput::DeviceFor(const InputLayout& layout) {
    return &layout == &InputLayout::Keyboard() ? static_cast<InputDevice&>(keyboard_)
                                               : static_cast<InputDevice&>(gamepad_);
}

}  // namespace rh
