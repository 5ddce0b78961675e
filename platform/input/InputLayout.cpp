/*
 * Builds the tables that tie control names to channel numbers, and reads values through them. Each
 * layout is built once, on first use, and afterwards handed out only as const, so pointers to
 * layouts and their controls stay valid and can be compared by address. Resolve turns a binding
 * path into such a pair of pointers. The channel numbers index the value vectors that a device
 * keeps.
 */
#include "platform/input/InputLayout.h"

#include <algorithm>
#include <cctype>
#include <glm/geometric.hpp>
#include <stdexcept>

namespace rh {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char matters: std::tolower is undefined for negative values, which a plain char
    // can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

glm::vec2 InputControl::Read(const std::vector<float>& v) const {
    switch (shape) {
        case ControlShape::Button:
        case ControlShape::Axis:
            return {v[channels[0]], 0.0f};
        case ControlShape::HalfAxis:
            // For "leftStick/left" the sign is -1, so x = -0.7 reads 0.7 and x = 0.7 reads 0.
            return {std::max(0.0f, sign * v[channels[0]]), 0.0f};
        case ControlShape::Stick:
            return {v[channels[0]], v[channels[1]]};
        case ControlShape::Cross:
            // Opposite buttons held together cancel out to 0.
            return {v[channels[3]] - v[channels[2]], v[channels[0]] - v[channels[1]]};
    }
    return {};
}

float InputControl::ReadMagnitude(const std::vector<float>& values) const {
    glm::vec2 v = Read(values);
    // The length isn't capped at 1: a cross with up and right held reads (1, 1), about 1.41.
    return IsVector() ? glm::length(v) : v.x;
}

InputLayout::InputLayout(std::string name) : name_(std::move(name)) {}

const InputControl* InputLayout::Find(std::string_view controlName) const {
    auto it = byName_.find(Lower(controlName));
    return it == byName_.end() ? nullptr : &controls_[it->second];
}

int InputLayout::AddChannel(bool button) {
    buttonChannel_.push_back(button);
    return channelCount() - 1;
}

void InputLayout::AddControl(InputControl control) {
    // The size is taken before the push, so it is the index the new control is about to get.
    // Indexes stay right when controls_ grows, where pointers would not. A repeated name would
    // lead to the later control.
    byName_[Lower(control.name)] = controls_.size();
    controls_.push_back(std::move(control));
}

void InputLayout::AddButton(const std::string& name) {
    InputControl c{name, ControlShape::Button, {AddChannel(true), 0, 0, 0}};
    AddControl(std::move(c));
}

// All seven controls share two channels, so a value written through "leftStick/x" is also seen by
// "leftStick" and "leftStick/left".
void InputLayout::AddStick(const std::string& name) {
    int x = AddChannel(false);
    int y = AddChannel(false);
    AddControl({name, ControlShape::Stick, {x, y, 0, 0}});
    AddControl({name + "/x", ControlShape::Axis, {x, 0, 0, 0}});
    AddControl({name + "/y", ControlShape::Axis, {y, 0, 0, 0}});
    AddControl({name + "/up", ControlShape::HalfAxis, {y, 0, 0, 0}, 1.0f});
    AddControl({name + "/down", ControlShape::HalfAxis, {y, 0, 0, 0}, -1.0f});
    AddControl({name + "/left", ControlShape::HalfAxis, {x, 0, 0, 0}, -1.0f});
    AddControl({name + "/right", ControlShape::HalfAxis, {x, 0, 0, 0}, 1.0f});
}

void InputLayout::AddCross(const std::string& name) {
    std::array<int, 4> ch{};
    const char* parts[] = {"/up", "/down", "/left", "/right"};
    for (int i = 0; i < 4; ++i) {
        AddButton(name + parts[i]);
        // AddButton has just appended its control, so back() is that button. The order of `parts`
        // must stay up, down, left, right, because InputControl::Read and InputDevice::SetControl
        // use these positions.
        ch[i] = controls_.back().channels[0];
    }
    AddControl({name, ControlShape::Cross, ch});
}

const InputLayout& InputLayout::Keyboard() {
    static const InputLayout layout = [] {
        InputLayout l("Keyboard");
        // Channels are numbered in the order of these calls: the letters take 0 to 25, the digits
        // 26 to 35, and f1 takes 36.
        for (char c = 'a'; c <= 'z'; ++c) l.AddButton(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) l.AddButton(std::string(1, c));
        for (int i = 1; i <= 12; ++i) l.AddButton("f" + std::to_string(i));
        for (const char* name :
             {"space",      "enter",      "escape",    "tab",         "backspace",
              "leftShift",  "rightShift", "leftCtrl",  "rightCtrl",   "leftAlt",
              "rightAlt",   "upArrow",    "downArrow", "leftArrow",   "rightArrow",
              "minus",      "equals",     "comma",     "period",      "slash",
              "semicolon",  "quote",      "backquote", "leftBracket", "rightBracket",
              "backslash",  "insert",     "delete",    "home",        "end",
              "pageUp",     "pageDown",   "capsLock",  "numpadEnter", "numpadPlus",
              "numpadMinus"})
            l.AddButton(name);
        for (char c = '0'; c <= '9'; ++c) l.AddButton(std::string("numpad") + c);
        return l;
    }();
    return layout;
}

const InputLayout& InputLayout::Gamepad() {
    static const InputLayout layout = [] {
        InputLayout l("Gamepad");
        for (const char* name : {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "start",
                                 "select", "leftShoulder", "rightShoulder", "leftTrigger",
                                 "rightTrigger", "leftStickPress", "rightStickPress"})
            l.AddButton(name);
        // The twelve buttons take channels 0 to 11, so this stick gets 12 and 13, the right one 14
        // and 15, and the cross 16 to 19.
        l.AddStick("leftStick");
        l.AddStick("rightStick");
        l.AddCross("dpad");
        return l;
    }();
    return layout;
}

InputLayout::Resolved InputLayout::Resolve(std::string_view path) {
    if (path.size() < 3 || path.front() != '<') return {};
    size_t close = path.find(">/");
    if (close == std::string_view::npos) return {};
    // In "<Gamepad>/dpad/left" the ">/" is found at 8, so the device is the seven characters from
    // 1 and the control is "dpad/left" from 10. Later slashes stay part of the control name.
    std::string device = Lower(path.substr(1, close - 1));
    std::string_view control = path.substr(close + 2);
    for (const InputLayout* layout : {&Keyboard(), &Gamepad()}) {
        if (Lower(layout->name()) != device) continue;
        if (const InputControl* c = layout->Find(control)) return {layout, c};
    }
    return {};
}

InputLayout::Resolved InputLayout::Require(std::string_view path) {
    Resolved r = Resolve(path);
    if (!r) throw std::invalid_argument("unknown control path \"" + std::string(path) + "\"");
    return r;
}

}  // namespace rh
