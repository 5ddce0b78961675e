#pragma once
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// The keys and pad buttons that move the UI's focus between the buttons a pointer could click
// (top to bottom, left to right) and press the focused one. One per scene; without it the
// scene's UI takes pointers only. Tab with Shift held goes back.
class KeyNavigation : public Behaviour {
public:
    std::vector<std::string> next{"<Keyboard>/downArrow", "<Keyboard>/tab", "<Gamepad>/dpad/down"};
    std::vector<std::string> previous{"<Keyboard>/upArrow", "<Gamepad>/dpad/up"};
    std::vector<std::string> submit{"<Keyboard>/enter", "<Keyboard>/numpadEnter"};
    Color focusColor{1.0f, 0.82f, 0.25f, 1.0f};

    static void Fields(FieldBinder<KeyNavigation>& f) {
        f("next", &KeyNavigation::next);
        f("previous", &KeyNavigation::previous);
        f("submit", &KeyNavigation::submit);
        f("focusColor", &KeyNavigation::focusColor);
    }
    void Start() override;  // checks the paths once; a bad one is logged and dropped
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
