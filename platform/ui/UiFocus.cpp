/*
 * Turns keys and pad controls into focus moves and clicks, limited to widgets a pointer could
 * click at that moment. BeginFrame rebuilds reachable_ and the sorted order_ and drops a focus
 * that is no longer reachable. EndFrame then reads the controls against those lists: it moves the
 * focus, submits the focused widget and lastly tries shortcuts, so a move and a submit in one
 * frame act on the newly focused widget. Clear ends key use until the next Move, and DrawRing
 * outlines whatever focused() still accepts.
 */
#include "platform/ui/UiFocus.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/RenderOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/KeyNavigation.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TouchHoldButton.h"
#include "platform/ui/UiSystem.h"

namespace rh {

namespace {
Rect ScreenRectOf(const Selectable& s) {
    auto* rt = s.gameObject().GetComponent<RectTransform>();
    return rt ? rt->screenRect() : Rect{};
}

// Rows from the top, then left to right; rows are 24 pixels tall so a slightly lower
// neighbour still counts as the same row.
bool ReadsBefore(const Selectable* a, const Selectable* b) {
    Rect ra = ScreenRectOf(*a), rb = ScreenRectOf(*b);
    // Screen y grows upward, so it is negated to put the top row first: centres at y 700 and 690
    // both round to row -29, while 650 gives -27 and comes later. Comparing whole row numbers
    // keeps the ordering transitive, as the sort requires; a plain "within 24 pixels" test would
    // not.
    long rowA = std::lround(-ra.center().y / 24.0f), rowB = std::lround(-rb.center().y / 24.0f);
    if (rowA != rowB) return rowA < rowB;
    return ra.center().x < rb.center().x;
}
}  // namespace

UiFocus::UiFocus(Engine& engine, UiSystem& ui) : engine_(engine), ui_(ui) {}

Selectable* UiFocus::focused() const {
    Selectable* s = focused_.get();
    // reachable_ dates from the start of the frame, so a widget that was switched off by this
    // frame's updates is caught by the second test.
    return IsReachable(s) && s->isActiveAndEnabled() ? s : nullptr;
}

bool UiFocus::IsReachable(const Selectable* s) const {
    if (!s) return false;
    return std::any_of(reachable_.begin(), reachable_.end(),
                       [s](const Ref<Selectable>& r) { return r.get() == s; });
}

void UiFocus::BeginFrame() {
    std::vector<Selectable*> found;
    reachable_.clear();
    std::vector<UiSystem::Hit> hits;
    bool hitsRead = false;
    for (Selectable* s : engine_.FindObjectsOfType<Selectable>()) {
        const bool button = dynamic_cast<Button*>(s), field = dynamic_cast<InputField*>(s);
        if (!(button || field) || !s->IsInteractable()) continue;
        if (!hitsRead) {
            hits = ui_.HitOrder();  // one look at the screen for every button
            hitsRead = true;
        }
        if (!ui_.CanClick(*s, hits)) continue;
        // Added before the navigable test, so a button the focus skips can still be pressed by its
        // KeyShortcut.
        reachable_.emplace_back(s);
        // Hold buttons (the level's pedals) are driven by the game's own bindings.
        if (s->navigable && !s->gameObject().GetComponent<TouchHoldButton>()) found.push_back(s);
    }
    std::stable_sort(found.begin(), found.end(), ReadsBefore);
    order_.clear();
    for (Selectable* s : found) order_.emplace_back(s);
    Selectable* was = focused_.get();
    // The old focus is reset before Move runs, so Move finds no current position and takes the
    // first entry of the new order.
    if (was && !IsReachable(was)) {
        was->SetKeyFocused(false);
        focused_.Reset();
        // A key player whose button went (its panel closed) lands on the next panel's first.
        if (keyMode_ && !order_.empty()) Move(1);
    }
}

bool UiFocus::Pressed(const std::string& path) const {
    auto* input = engine_.System<InputSystem>();
    if (!input || !input->WasControlPressedThisFrame(path, true)) return false;
    // Alt+Enter is the fullscreen switch, not a press of a button.
    const bool enter = path == "<Keyboard>/enter" || path == "<Keyboard>/numpadEnter";
    return !enter || !(input->IsControlPressed("<Keyboard>/leftAlt", true) ||
                       input->IsControlPressed("<Keyboard>/rightAlt", true));
}

void UiFocus::EndFrame() {
    auto* nav = engine_.FindObjectOfType<KeyNavigation>();
    // Keys typed into a text field are the field's; a switched-off navigation (a key being
    // chosen) leaves every key alone.
    if (ui_.focused() || (nav && !nav->enabled())) return;
    // Collects the controls that have already clicked something this frame. One Enter that submits
    // the focused button therefore does not also fire a shortcut bound to Enter.
    std::set<std::string> used;
    if (nav) {
        auto* input = engine_.System<InputSystem>();
        const bool shift = input && (input->IsControlPressed("<Keyboard>/leftShift", true) ||
                                     input->IsControlPressed("<Keyboard>/rightShift", true));
        for (const std::string& path : nav->next)
            if (Pressed(path)) Move(shift && path == "<Keyboard>/tab" ? -1 : 1);
        for (const std::string& path : nav->previous)
            if (Pressed(path)) Move(-1);
        Submit(*nav, used);
    }
    PressShortcuts(used);
}

void UiFocus::Move(int step) {
    if (order_.empty()) return;
    keyMode_ = true;
    const int n = static_cast<int>(order_.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (order_[static_cast<size_t>(i)].get() == focused_.get()) at = i;
    // With no current focus, a forward step starts at the first entry and a backward step at the
    // last. Otherwise it wraps: with four entries, 3 + 1 gives 0, and 0 - 1 gives -1, which the
    // added n turns into 3, since % keeps the sign in C++.
    int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    if (Selectable* old = focused_.get()) old->SetKeyFocused(false);
    focused_ = order_[static_cast<size_t>(next)];
    if (Selectable* now = focused_.get()) now->SetKeyFocused(true);
}

// Acts on the first pressed submit control and returns, so two submit keys in one frame click
// once. Without a focused widget nothing enters `used`, and the same keys stay free for shortcuts.
void UiFocus::Submit(KeyNavigation& nav, std::set<std::string>& used) {
    Selectable* s = focused();
    if (!s) return;
    for (const std::string& path : nav.submit) {
        if (!Pressed(path)) continue;
        used.insert(path);
        if (auto* button = dynamic_cast<Button*>(s)) button->Click();
        // A field takes the typing until Enter ends it.
        if (auto* field = dynamic_cast<InputField*>(s)) field->ActivateInputField();
        return;
    }
}

void UiFocus::PressShortcuts(std::set<std::string>& used) {
    for (KeyShortcut* shortcut : engine_.FindObjectsOfType<KeyShortcut>()) {
        auto* button = shortcut->gameObject().GetComponent<Button>();
        if (!shortcut->enabled() || !button || !IsReachable(button)) continue;
        for (const std::string& path : shortcut->controls) {
            if (used.count(path) || !Pressed(path)) continue;
            // Claiming the control gives it to the first matching shortcut only, and the break
            // limits each shortcut to one click a frame even when several of its controls are
            // down.
            used.insert(path);
            button->Click();
            break;
        }
    }
}

void UiFocus::Clear() {
    if (Selectable* old = focused_.get()) old->SetKeyFocused(false);
    focused_.Reset();
    // With keyMode_ off, BeginFrame does not choose a new focus when a panel closes, so pointer
    // players see no ring appear.
    keyMode_ = false;
}

void UiFocus::DrawRing(UiDrawList& out) const {
    Selectable* s = focused();
    auto* nav = engine_.FindObjectOfType<KeyNavigation>();
    if (!s || !nav) return;
    Rect r = ScreenRectOf(*s);
    // The ring's thickness follows the shorter side: 60 pixels gives 3.6, while 40 would give 2.4
    // and is raised to 3. An equal gap separates it from the widget.
    const float t = std::max(3.0f, std::min(r.width, r.height) * 0.06f);
    const float gap = t;
    Vector2 lo(r.xMin() - gap - t, r.yMin() - gap - t), hi(r.xMax() + gap + t, r.yMax() + gap + t);
    const Color c = nav->focusColor;
    out.AddRect(lo, Vector2(hi.x, lo.y + t), c);
    out.AddRect(Vector2(lo.x, hi.y - t), hi, c);
    // The side bars stop where the bottom and top bars begin, so a translucent colour is not
    // blended twice at the corners.
    out.AddRect(Vector2(lo.x, lo.y + t), Vector2(lo.x + t, hi.y - t), c);
    out.AddRect(Vector2(hi.x - t, lo.y + t), Vector2(hi.x, hi.y - t), c);
}

}  // namespace rh
