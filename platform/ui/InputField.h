#pragma once
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace rh {

// A one-line text entry. A click focuses it and starts SDL text input; typed text goes in at
// the caret, Backspace removes the character before it, Left/Right/Home/End move it, Enter
// (or a click elsewhere) ends the edit. `textComponent` shows the text, `placeholder` shows
// while it is empty. Text is UTF-8; the caret counts code points.
class InputField : public Selectable {
public:
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    int characterLimit = 0;  // 0: no limit
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    static void Fields(FieldBinder<InputField>& f);

    const std::string& text() const { return text_; }
    // Sets the text (clipped to the limit), caret at the end; onValueChanged when it changed.
    void SetText(const std::string& t);
    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int p);

    void ActivateInputField();
    void DeactivateInputField();  // ends the edit: onEndEdit
    // Editing, as the UI system delivers it from SDL (or a script).
    void InsertText(const std::string& utf8);
    void Backspace();
    void Delete();
    void MoveCaret(int delta);
    void Submit() { DeactivateInputField(); }

    void OnPointerUp(int pointerId, bool stillOver) override;
    void Start() override;
    void Update() override;  // mirrors the text into textComponent, blinks the caret
    void OnDisable() override;
    bool WantsUpdate() const override { return true; }
    // The caret's x within the text, canvas units.
    bool caretVisible() const { return focused_ && blink_ < 0.53f; }

private:
    void Changed();
    std::string text_;
    int caret_ = 0;
    bool focused_ = false;
    float blink_ = 0.0f;
};

}  // namespace rh
