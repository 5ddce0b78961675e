#pragma once
#include "platform/input/InputDevice.h"

namespace rh {

// A device with the keyboard's controls ("<Keyboard>/a", "<Keyboard>/space", ...).
class Keyboard : public InputDevice {
public:
    explicit Keyboard(std::string name = "Keyboard");
};

}  // namespace rh
