#pragma once
#include <string>

#include "platform/ui/TouchHoldButton.h"

namespace rh {

// An on-screen control that holds an input control ("<Gamepad>/buttonSouth") pressed while
// a pointer holds it, so every input action bound to that control acts on it. It is a touch
// hold button too, so code that reads hold states finds it as one.
class OnScreenButton : public TouchHoldButton {
public:
    std::string controlPath;
    // The key focus may visit it (the garage's arrows and PAINT); Enter on it taps the control.
    // Off for the level's pedals, which the game's own bindings drive.
    bool keyFocus = false;

    static void Fields(FieldBinder<OnScreenButton>& f);
    void Start() override;  // checks the path once; a bad path is logged and the button idles
    void OnPointerDown(int pointerId) override;
    void OnPointerUp(int pointerId, bool stillOver) override;
    void OnDisable() override;
    bool isHolding() const { return holding_; }
    // Holds the control and lets it go: every action bound to it reads one press next frame.
    void Tap();

private:
    void SetHolding(bool hold);
    bool holding_ = false;
    bool pathOk_ = true;
};

}  // namespace rh
