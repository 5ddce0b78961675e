/*
 * Counts the holds on each control and turns the whole set into values on an on-screen keyboard
 * and game pad. Hold and Release change a count and then have Apply recompute the device
 * concerned, while ReleaseAll clears the counts and rewrites both devices.
 */
#include "platform/input/VirtualInput.h"

#include <stdexcept>

namespace rh {

namespace {

// Holds are keyed by this rebuilt path, not the caller's text, so texts that resolve to the same
// control share a count.
std::string Canonical(const InputLayout::Resolved& r) {
    return "<" + r.layout->name() + ">/" + r.control->name;
}

InputLayout::Resolved RequireHoldable(std::string_view path) {
    InputLayout::Resolved r = InputLayout::Require(path);
    if (r.control->IsVector())
        throw std::invalid_argument("control \"" + std::string(path) +
                                    "\" is a stick and cannot be held");
    return r;
}

}  // namespace

void VirtualInput::Hold(std::string_view path) {
    InputLayout::Resolved r = RequireHoldable(path);
    ++holds_[Canonical(r)];
    Apply(*r.layout);
}

void VirtualInput::Release(std::string_view path) {
    InputLayout::Resolved r = RequireHoldable(path);
    auto it = holds_.find(Canonical(r));
    // A release without a matching hold is ignored, so a stored count is at least 1.
    if (it == holds_.end()) return;
    if (--it->second == 0) holds_.erase(it);
    Apply(*r.layout);
}

bool VirtualInput::IsHeld(std::string_view path) const {
    // Resolve is used instead of Require, so an unknown path answers false and does not throw.
    InputLayout::Resolved r = InputLayout::Resolve(path);
    return r && holds_.count(Canonical(r)) != 0;
}

void VirtualInput::ReleaseAll() {
    holds_.clear();
    Apply(InputLayout::Keyboard());
    Apply(InputLayout::Gamepad());
}

InputDevice& VirtualInput::DeviceFor(const InputLayout& layout) {
    return &layout == &InputLayout::Keyboard() ? static_cast<InputDevice&>(keyboard_)
                                               : static_cast<InputDevice&>(gamepad_);
}

// Rebuilds the device from every hold, so that holding both sides of a stick cancels out and
// releasing one side leaves the other.
void VirtualInput::Apply(const InputLayout& layout) {
    std::vector<float> values(layout.channelCount(), 0.0f);
    for (const auto& [path, count] : holds_) {
        InputLayout::Resolved r = InputLayout::Resolve(path);
        if (r.layout != &layout) continue;
        const InputControl& c = *r.control;
        // Half axes on one channel add up: signs of +1 and -1 held together give 0. The hold count
        // plays no part, so two holds on one side still give 1.
        if (c.shape == ControlShape::HalfAxis)
            values[c.channels[0]] += c.sign;
        else
            values[c.channels[0]] = 1.0f;
    }
    InputDevice& device = DeviceFor(layout);
    for (int ch = 0; ch < layout.channelCount(); ++ch) device.SetChannel(ch, values[ch]);
}

}  // namespace rh
