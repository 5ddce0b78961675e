#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/core/Ref.h"

namespace rh {

class Engine;
class KeyNavigation;
class Selectable;
class UiDrawList;
class UiSystem;

// Keyboard and pad reach for the UI: the focus that the scene's KeyNavigation keys move
// between the buttons and text fields a pointer could click, the press of the focused one (a
// field then takes the typing), and the buttons' KeyShortcut keys. Buttons count as reachable when
// the frame begins and keys act after the frame's updates, so a key that opens a panel never
// presses a button on it in the same frame, and a key the game itself reads that frame still sees
// the panel it expects.
class UiFocus {
public:
    UiFocus(Engine& engine, UiSystem& ui);

    void BeginFrame();  // notes the reachable buttons and the focus order
    void EndFrame();    // moves the focus, presses the focused button and shortcut buttons
    void Clear();       // a pointer was used, or the scene went

    Selectable* focused() const;
    // The buttons the focus visits, in reading order.
    const std::vector<Ref<Selectable>>& order() const { return order_; }
    void DrawRing(UiDrawList& out) const;

private:
    void Move(int step);
    void Submit(KeyNavigation& nav, std::set<std::string>& used);
    void TakeEndedTyping(KeyNavigation& nav, std::set<std::string>& used);
    void PressShortcuts(std::set<std::string>& used);
    bool IsReachable(const Selectable* s) const;
    bool InOrder(const Selectable* s) const;
    void Refocus(Selectable& gone);
    bool Pressed(const std::string& path) const;

    Engine& engine_;
    UiSystem& ui_;
    std::vector<Ref<Selectable>> reachable_;  // every button a click would reach
    std::vector<Ref<Selectable>> order_;      // those the focus visits, in reading order
    Ref<Selectable> focused_;
    std::vector<Ref<Selectable>> covered_;  // buttons panels opened over, the latest last
    bool keyMode_ = false;  // the player moved the focus by key since the last pointer use
};

}  // namespace rh
