#pragma once
#include <array>
#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rh {

// How a named control turns a device's channels into a value.
enum class ControlShape {
    Button,    // one channel, 0..1
    Axis,      // one channel, -1..1
    HalfAxis,  // one side of an axis channel, 0..1 ("leftStick/left")
    Stick,     // two axis channels, x then y
    Cross,     // four button channels up, down, left, right read as a vector ("dpad")
};

struct InputControl {
    std::string name;  // as written after the device in a binding path, e.g. "dpad/left"
    ControlShape shape = ControlShape::Button;
    std::array<int, 4> channels{};  // Stick: x, y; Cross: up, down, left, right
    float sign = 1.0f;              // HalfAxis: which side of the axis

    bool IsVector() const { return shape == ControlShape::Stick || shape == ControlShape::Cross; }
    glm::vec2 Read(const std::vector<float>& values) const;
    // Buttons and axes as themselves, vectors by their length.
    float ReadMagnitude(const std::vector<float>& values) const;
};

// The named controls of one kind of device. Names are matched without regard to case.
class InputLayout {
public:
    struct Resolved {
        const InputLayout* layout = nullptr;
        const InputControl* control = nullptr;
        explicit operator bool() const { return control != nullptr; }
    };

    explicit InputLayout(std::string name);

    const std::string& name() const { return name_; }
    int channelCount() const { return static_cast<int>(buttonChannel_.size()); }
    bool IsButtonChannel(int channel) const { return buttonChannel_[channel]; }
    const std::vector<InputControl>& controls() const { return controls_; }
    const InputControl* Find(std::string_view controlName) const;

    static const InputLayout& Keyboard();
    static const InputLayout& Gamepad();
    // "<Gamepad>/dpad/left" -> that layout and control; empty when the path names none.
    static Resolved Resolve(std::string_view path);
    // As Resolve, but throws std::invalid_argument naming the path.
    static Resolved Require(std::string_view path);

private:
    void AddButton(const std::string& name);
    void AddStick(const std::string& name);
    void AddCross(const std::string& name);
    int AddChannel(bool button);
    void AddControl(InputControl control);

    std::string name_;
    std::vector<InputControl> controls_;
    std::unordered_map<std::string, size_t> byName_;  // lower-case name -> index in controls_
    std::vector<bool> buttonChannel_;
};

}  // namespace rh
