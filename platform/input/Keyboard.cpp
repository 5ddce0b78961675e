/*
 * Builds an input device on the keyboard layout, under the given name.
 */
#include "platform/input/Keyboard.h"

namespace rh {

Keyboard::Keyboard(std::string name) : InputDevice(InputLayout::Keyboard(), std::move(name)) {}

}  // namespace rh
