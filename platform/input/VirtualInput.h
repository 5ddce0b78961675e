#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/Keyboard.h"

namespace rh {

// Controls held by on-screen buttons: an on-screen button holds "<Gamepad>/buttonSouth" and
// every action bound to that control acts as if a pad's button were held. Holds are counted,
// so a control stays held until every button holding it lets go.
class VirtualInput {
public:
    // Both throw std::invalid_argument for an unknown path or a stick (which cannot be held).
    void Hold(std::string_view path);
    void Release(std::string_view path);
    bool IsHeld(std::string_view path) const;
    void ReleaseAll();

    std::vector<InputDevice*> devices() { return {&keyboard_, &gamepad_}; }
    std::vector<const InputDevice*> devices() const { return {&keyboard_, &gamepad_}; }

private:
    void Apply(const InputLayout& layout);
    InputDevice& DeviceFor(const InputLayout& layout);

    Keyboard keyboard_{"On-screen keyboard"};
    Gamepad gamepad_{"On-screen gamepad"};
    std::map<std::string, int> holds_;  // canonical path -> number of holders
};

}  // namespace rh
