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

    static void Fields(FieldBinder<OnScreenButton>& f);
    void Start() override;  // checks the path once; a bad path is logged and the button idles
    void OnPointerDown(int pointerId) override;
    void OnPointerUp(int pointerId, bool stillOver) override;
    void OnDisable() override;
    bool isHolding() const { return holding_; }

private:
    void SetHolding(bool hold);
    bool holding_ = false;
    bool pathOk_ = true;
};

}  // namespace rh
