#pragma once
#include <string>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/core/Behaviour.h"

namespace rh {

// Keys or pad buttons that press the button on the same object ("<Keyboard>/escape"), while
// that button could be clicked: shown, interactable and not covered. The UI facility acts on
// it after the frame's updates, and only for a button already reachable when the frame began,
// so one key that opens a panel does not also press a button on it.
class KeyShortcut : public Behaviour {
public:
    std::vector<std::string> controls;

    static void Fields(FieldBinder<KeyShortcut>& f) { f("controls", &KeyShortcut::controls); }
    void Start() override;  // checks the paths once; a bad one is logged and dropped
    bool WantsUpdate() const override { return false; }
};

}  // namespace rh
