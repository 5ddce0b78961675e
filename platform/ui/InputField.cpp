/*
 * Edits a UTF-8 string with a caret counted in code points, converting to byte offsets just before
 * touching the string. Edits set text_ and caret_ first and then go through Changed, which
 * refreshes the two linked components before telling listeners. Focus is shared with UiSystem:
 * activating registers this field there, and deactivating gives it up and reports the final text.
 */
#include "platform/ui/InputField.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiSystem.h"

namespace rh {

namespace {

size_t CodepointCount(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) NextCodepoint(s, i);
    return n;
}

// Byte offset of code point `index` (clamped to the end).
size_t ByteOffset(const std::string& s, int index) {
    size_t i = 0;
    for (int n = 0; n < index && i < s.size(); ++n) NextCodepoint(s, i);
    return i;
}

}  // namespace

void InputField::Fields(FieldBinder<InputField>& f) {
    f("textComponent", &InputField::textComponent);
    f("placeholder", &InputField::placeholder);
    f("characterLimit", &InputField::characterLimit, FieldRange::AtLeast(0));
    f.Custom("text", [](InputField& field, const nlohmann::json& j, BindContext& ctx) {
        std::string t;
        FieldCodec<std::string>::Read(j, ctx, t);
        // Written directly, so loading data raises no onValueChanged; Start later copies the text
        // into the linked components.
        field.text_ = t;
        field.caret_ = int(CodepointCount(t));
    });
}

void InputField::SetText(const std::string& t) {
    std::string clipped = t;
    if (characterLimit > 0 && int(CodepointCount(t)) > characterLimit)
        clipped = t.substr(0, ByteOffset(t, characterLimit));
    // The caret moves to the end even when the text is the same, but listeners hear only of a real
    // change.
    bool changed = clipped != text_;
    text_ = clipped;
    caret_ = int(CodepointCount(text_));
    if (changed) Changed();
}

void InputField::SetCaretPosition(int p) {
    caret_ = std::clamp(p, 0, int(CodepointCount(text_)));
    blink_ = 0.0f;
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || focused_) return;
    focused_ = true;
    blink_ = 0.0f;
    caret_ = int(CodepointCount(text_));
    if (auto* ui = engine().System<UiSystem>()) ui->Focus(this);
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before Focus and onEndEdit run, so a nested call stops at the guard above and the
    // edit ends once.
    focused_ = false;
    if (auto* ui = engine().System<UiSystem>())
        if (ui->focused() == this) ui->Focus(nullptr);
    onEndEdit.Invoke(text_);
}

void InputField::InsertText(const std::string& utf8) {
    // Only printable characters; a pasted line break or tab is dropped.
    std::string clean;
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        uint32_t cp = NextCodepoint(utf8, i);
        if (cp >= 0x20 && cp != 0x7F) clean.append(utf8, start, i - start);
    }
    if (clean.empty()) return;
    // Without a limit, room is just a very large number. With a limit of 10 and 8 characters
    // present, room is 2 and a paste of 5 keeps its first 2.
    int room = characterLimit > 0 ? characterLimit - int(CodepointCount(text_)) : 1 << 30;
    if (room <= 0) return;
    if (int(CodepointCount(clean)) > room) clean = clean.substr(0, ByteOffset(clean, room));
    text_.insert(ByteOffset(text_, caret_), clean);
    caret_ += int(CodepointCount(clean));
    Changed();
}

void InputField::Backspace() {
    if (caret_ <= 0) return;
    // A character may span several bytes: in "aé" with the caret at 2, from is 1 and to is 3, so
    // both bytes of the é go.
    size_t from = ByteOffset(text_, caret_ - 1), to = ByteOffset(text_, caret_);
    text_.erase(from, to - from);
    --caret_;
    Changed();
}

void InputField::Delete() {
    if (caret_ >= int(CodepointCount(text_))) return;
    size_t from = ByteOffset(text_, caret_), to = ByteOffset(text_, caret_ + 1);
    text_.erase(from, to - from);
    Changed();
}

void InputField::MoveCaret(int delta) {
    SetCaretPosition(caret_ + delta);
}

void InputField::Changed() {
    blink_ = 0.0f;
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    onValueChanged.Invoke(text_);
}

void InputField::OnPointerUp(int pointerId, bool stillOver) {
    bool wasPressed = isPressed();
    Selectable::OnPointerUp(pointerId, stillOver);
    if (wasPressed && stillOver) ActivateInputField();
}

void InputField::Start() {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::Update() {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    // Unscaled time keeps the caret blinking while game time is paused. In each 1.06 second cycle
    // caretVisible shows it for the first 0.53 and hides it for the rest.
    blink_ += time().unscaledDeltaTime;
    if (blink_ >= 1.06f) blink_ = 0.0f;
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

}  // namespace rh
