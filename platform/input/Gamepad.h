#pragma once
#include "platform/input/InputDevice.h"

namespace rh {

// A device with a game pad's controls ("<Gamepad>/buttonSouth", "<Gamepad>/leftStick", ...).
class Gamepad : public InputDevice {
public:
    explicit Gamepad(std::string name = "Gamepad");
};

}  // namespace rh
