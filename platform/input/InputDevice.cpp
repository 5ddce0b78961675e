/*
 * Moves channel values from the sources' writes to the frame's readers. Writes land in live_, and
 * for buttons also in peak_; Sample saves the last frame in previous_, then builds sampled_ from
 * both. The vectors share the layout's channel numbers as indexes.
 */
#include "platform/input/InputDevice.h"

#include <algorithm>

namespace rh {

namespace {
constexpr float kNoPeak = -1.0f;
}

InputDevice::InputDevice(const InputLayout& layout, std::string name)
    : layout_(&layout),
      name_(std::move(name)),
      live_(layout.channelCount(), 0.0f),
      peak_(layout.channelCount(), kNoPeak),
      sampled_(layout.channelCount(), 0.0f),
      previous_(layout.channelCount(), 0.0f) {}

void InputDevice::SetChannel(int channel, float value) {
    live_[channel] = value;
    if (layout_->IsButtonChannel(channel)) peak_[channel] = std::max(peak_[channel], value);
}

void InputDevice::SetControl(const InputControl& control, glm::vec2 value) {
    const auto& ch = control.channels;
    switch (control.shape) {
        case ControlShape::Button:
        case ControlShape::Axis:
            SetChannel(ch[0], value.x);
            break;
        case ControlShape::HalfAxis:
            SetChannel(ch[0], control.sign * value.x);
            break;
        case ControlShape::Stick:
            SetChannel(ch[0], value.x);
            SetChannel(ch[1], value.y);
            break;
        // A value of (-1, 0) sets left to 1 and clears the other three.
        case ControlShape::Cross:
            SetChannel(ch[0], std::max(0.0f, value.y));
            SetChannel(ch[1], std::max(0.0f, -value.y));
            SetChannel(ch[2], std::max(0.0f, -value.x));
            SetChannel(ch[3], std::max(0.0f, value.x));
            break;
    }
}

void InputDevice::ResetAll() {
    // Going through SetChannel keeps the peaks, so a press made since the last sample still shows
    // for one frame.
    for (int c = 0; c < layout_->channelCount(); ++c) SetChannel(c, 0.0f);
}

void InputDevice::Sample() {
    previous_ = sampled_;
    for (size_t c = 0; c < live_.size(); ++c) {
        // Axis channels have no peak, so their live value passes unchanged, negative or not.
        sampled_[c] = peak_[c] == kNoPeak ? live_[c] : std::max(peak_[c], live_[c]);
        peak_[c] = kNoPeak;
    }
}

}  // namespace rh
