#include "platform/ui/UiFocus.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/render/RenderOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/KeyNavigation.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TouchHoldButton.h"
#include "platform/ui/UiSystem.h"

namespace rh {

namespace {
Rect ScreenRectOf(const Selectable& s) {
    auto* rt = s.gameObject().GetComponent<RectTransform>();
    return rt ? rt->screenRect() : Rect{};
}

// Runs of overlapping extents along one axis, each in the order of `start`.
template <class Start, class End>
std::vector<std::vector<Selectable*>> Runs(std::vector<Selectable*> items, Start start, End end) {
    std::stable_sort(items.begin(), items.end(),
                     [&](Selectable* a, Selectable* b) { return start(a) < start(b); });
    std::vector<std::vector<Selectable*>> runs;
    float reach = 0.0f;
    for (Selectable* s : items) {
        if (runs.empty() || start(s) >= reach) {
            runs.emplace_back();
            reach = end(s);
        }
        runs.back().push_back(s);
        reach = std::max(reach, end(s));
    }
    return runs;
}

// The order the screen reads in: rows from the top (controls whose heights overlap share a
// row), and in a row its columns from the left (controls whose widths overlap share a
// column), each column top to bottom. So a stack of buttons beside another stack is walked
// down before moving across, rather than zigzagging between the two.
std::vector<Selectable*> ReadingOrder(const std::vector<Selectable*>& found) {
    // Screen rectangles have their origin bottom left: the top is the largest y.
    auto top = [](Selectable* s) { return -ScreenRectOf(*s).yMax(); };
    auto bottom = [](Selectable* s) { return -ScreenRectOf(*s).yMin(); };
    auto left = [](Selectable* s) { return ScreenRectOf(*s).xMin(); };
    auto right = [](Selectable* s) { return ScreenRectOf(*s).xMax(); };
    std::vector<Selectable*> out;
    for (const auto& row : Runs(found, top, bottom))
        for (auto column : Runs(row, left, right)) {
            std::stable_sort(column.begin(), column.end(),
                             [&](Selectable* a, Selectable* b) { return top(a) < top(b); });
            out.insert(out.end(), column.begin(), column.end());
        }
    return out;
}
}  // namespace

UiFocus::UiFocus(Engine& engine, UiSystem& ui) : engine_(engine), ui_(ui) {}

Selectable* UiFocus::focused() const {
    Selectable* s = focused_.get();
    // reachable_ dates from the start of the frame, so a widget that was switched off by this
    // frame's updates is caught by the second test.
    return IsReachable(s) && s->isActiveAndEnabled() ? s : nullptr;
}

bool UiFocus::InOrder(const Selectable* s) const {
    return std::any_of(order_.begin(), order_.end(),
                       [s](const Ref<Selectable>& r) { return r.get() == s; });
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
        const bool button = s->As<Button>(), field = s->As<InputField>();
        auto* tapped = s->As<OnScreenButton>();
        const bool tappable = tapped && tapped->keyFocus;
        if (!(button || field || tappable) || !s->IsInteractable()) continue;
        if (!hitsRead) {
            hits = ui_.HitOrder();  // one look at the screen for every button
            hitsRead = true;
        }
        if (!ui_.CanClick(*s, hits)) continue;
        reachable_.emplace_back(s);
        // Hold buttons (the level's pedals) are driven by the game's own bindings.
        if (s->navigable && (tappable || !s->gameObject().GetComponent<TouchHoldButton>()))
            found.push_back(s);
    }
    order_.clear();
    for (Selectable* s : ReadingOrder(found)) order_.emplace_back(s);
    Selectable* was = focused_.get();
    if (was && !IsReachable(was)) {
        was->SetKeyFocused(false);
        focused_.Reset();
        if (keyMode_) Refocus(*was);
    }
}

// A key player whose button went lands on the first of the panel that covered it, and once
// a panel closes, back on the button that opened it.
void UiFocus::Refocus(Selectable& gone) {
    if (gone.gameObject().activeInHierarchy()) {
        if (covered_.size() >= 8) covered_.erase(covered_.begin());
        covered_.emplace_back(&gone);
    } else {
        while (!covered_.empty()) {
            Selectable* back = covered_.back().get();
            covered_.pop_back();
            if (back && InOrder(back)) {
                focused_.Reset(back);
                back->SetKeyFocused(true);
                return;
            }
        }
    }
    if (!order_.empty()) Move(1);
}

bool UiFocus::Pressed(const std::string& path) const {
    auto* input = engine_.System<InputSystem>();
    if (!input || !input->WasControlPressedThisFrame(path, true)) return false;
    // Alt+Enter is the fullscreen switch, not a press of a button, even when Alt was let go
    // within the frame.
    const bool enter = path == "<Keyboard>/enter" || path == "<Keyboard>/numpadEnter";
    return !enter || !input->PressedWithAlt(path);
}

void UiFocus::EndFrame() {
    auto* nav = engine_.FindObjectOfType<KeyNavigation>();
    // Keys typed into a text field are the field's; a switched-off navigation (a key being
    // chosen) leaves every key alone.
    if (ui_.focused() || (nav && !nav->enabled())) return;
    std::set<std::string> used;
    if (nav) TakeEndedTyping(*nav, used);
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

// A key that ended the typing acts as it would off the field: Tab and the arrows move on,
// Enter goes on to the next control (the panel's OK) without pressing it or typing again,
// Escape reaches the panel's back shortcut.
void UiFocus::TakeEndedTyping(KeyNavigation& nav, std::set<std::string>& used) {
    InputField* field = ui_.endedField();
    if (!field || !IsReachable(field)) return;
    keyMode_ = true;
    if (Selectable* old = focused_.get()) old->SetKeyFocused(false);
    focused_.Reset(field);
    field->SetKeyFocused(true);
    if (ui_.endedBy() != "enter") return;
    for (const std::string& path : nav.submit) used.insert(path);
    Move(1);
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

void UiFocus::Submit(KeyNavigation& nav, std::set<std::string>& used) {
    Selectable* s = focused();
    if (!s) return;
    for (const std::string& path : nav.submit) {
        if (used.count(path) || !Pressed(path)) continue;
        used.insert(path);
        if (auto* button = s->As<Button>()) button->Click();
        // A field takes the typing until Enter ends it.
        if (auto* field = s->As<InputField>()) field->ActivateInputField();
        if (auto* tapped = s->As<OnScreenButton>()) tapped->Tap();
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
    covered_.clear();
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
