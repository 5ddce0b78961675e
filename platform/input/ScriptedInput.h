#pragma once
#include <glm/vec2.hpp>
#include <string_view>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/Keyboard.h"

namespace rh {

// Input for tests and scripted runs: a keyboard and a game pad driven by control path.
// Unknown paths throw std::invalid_argument naming the path.
class ScriptedInput {
public:
    void Press(std::string_view path) { SetValue(path, 1.0f); }
    void Release(std::string_view path) { SetValue(path, 0.0f); }
    void SetValue(std::string_view path, float value);
    void SetVector(std::string_view path, glm::vec2 value);
    void ReleaseAll();

    Keyboard& keyboard() { return keyboard_; }
    Gamepad& gamepad() { return gamepad_; }
    std::vector<InputDevice*> devices() { return {&keyboard_, &gamepad_}; }
    std::vector<const InputDevice*> devices() const { return {&keyboard_, &gamepad_}; }

private:
    InputDevice& DeviceFor(const InputLayout& layout);

    Keyboard keyboard_{"Scripted keyboard"};
    Gamepad gamepad_{"Scripted gamepad"};
};

}  // namespace rh
