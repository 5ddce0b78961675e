#pragma once
#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputLayout.h"

namespace rh {

// The state of one device (a keyboard, a game pad, the on-screen controls...). Sources write
// its live values at any time; once per frame `Sample` fixes the values every action reads
// in that frame, so all readers see the same frame. A button pressed and released between two
// samples still reads pressed for one frame.
class InputDevice {
public:
    InputDevice(const InputLayout& layout, std::string name);
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    const InputLayout& layout() const { return *layout_; }
    const std::string& name() const { return name_; }

    // Live writes.
    void SetChannel(int channel, float value);
    // Writes through the control's shape: a half axis sets its side of the axis, a cross
    // sets its four buttons from the vector.
    void SetControl(const InputControl& control, glm::vec2 value);
    void SetControl(const InputControl& control, float value) {
        SetControl(control, glm::vec2(value, 0.0f));
    }
    float channel(int channel) const { return live_[channel]; }
    void ResetAll();

    // Frame values.
    void Sample();
    glm::vec2 Read(const InputControl& control) const { return control.Read(sampled_); }
    float ReadMagnitude(const InputControl& control) const {
        return control.ReadMagnitude(sampled_);
    }
    float ReadPreviousMagnitude(const InputControl& control) const {
        return control.ReadMagnitude(previous_);
    }

private:
    const InputLayout* layout_;
    std::string name_;
    std::vector<float> live_;
    std::vector<float> peak_;  // largest value written to a button since the last sample
    std::vector<float> sampled_;
    std::vector<float> previous_;
};

}  // namespace rh
