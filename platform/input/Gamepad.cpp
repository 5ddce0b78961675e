/*
 * Builds an input device from the gamepad layout and a name.
 */
#include "platform/input/Gamepad.h"

namespace rh {

Gamepad::Gamepad(std::string name) : InputDevice(InputLayout::Gamepad(), std::move(name)) {}

}  // namespace rh
