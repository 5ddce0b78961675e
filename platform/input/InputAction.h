#pragma once
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/InputActionCallbackContext.h"
#include "platform/input/InputActionEvent.h"
#include "platform/input/InputBinding.h"
#include "platform/input/InputLayout.h"

namespace rh {

class InputActionMap;
class InputDevice;

enum class InputActionType { Value, Button };

// One named action of a map: its bindings are read once per frame while it is enabled.
// A button counts as pressed from the press point (0.5) on; values are read as given.
// While disabled it reads not pressed and 0.
class InputAction {
public:
    using CallbackContext = InputActionCallbackContext;
    static constexpr float kPressPoint = 0.5f;

    InputAction(InputActionMap& map, std::string name, std::string id, InputActionType type,
                std::string expectedControlType, bool initialStateCheck);
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& name() const { return name_; }
    const std::string& id() const { return id_; }
    InputActionType type() const { return type_; }
    const std::string& expectedControlType() const { return expectedControlType_; }
    bool initialStateCheck() const { return initialStateCheck_; }
    // True when the action's value is two-axis ("Vector2"), so it reads as glm::vec2.
    bool readsVector() const { return expectedControlType_ == "Vector2"; }
    const std::vector<InputBinding>& bindings() const { return bindings_; }

    void Enable();
    void Disable();
    bool enabled() const { return enabled_; }
    InputActionPhase phase() const { return phase_; }

    bool IsPressed() const { return enabled_ && pressed_; }
    bool WasPressedThisFrame() const;
    bool WasReleasedThisFrame() const;
    // float for button and axis actions, glm::vec2 for two-axis ones; the wrong type throws
    // std::logic_error naming the action.
    template <class T>
    T ReadValue() const {
        static_assert(sizeof(T) == 0, "ReadValue reads float or glm::vec2");
    }

    InputActionEvent started;
    InputActionEvent performed;
    InputActionEvent canceled;

    // Used while the map is built: adds a plain binding, or a composite head, or a part of the
    // composite added last. Throws std::invalid_argument when the binding cannot be used.
    void AddBinding(const InputBinding& binding);
    // Reads the bindings for the frame `frame` (called by the input system).
    void Update(uint64_t frame);

    float ValueAsFloat(glm::vec2 value) const;
    glm::vec2 ValueAsVector(glm::vec2 value) const;

private:
    struct Control {
        InputLayout::Resolved control;
        size_t binding;  // index in bindings_
    };
    struct Source {
        size_t binding;  // the plain binding or the composite's head
        bool composite = false;
        std::optional<Control> control;  // plain bindings
        std::vector<Control> parts[4];   // composite parts: up, down, left, right
    };

    glm::vec2 Evaluate() const;
    float ReadControl(const Control& c, const std::vector<const InputDevice*>& devices,
                      glm::vec2* vector) const;
    glm::vec2 ReadComposite(const Source& s, const std::vector<const InputDevice*>& devices) const;
    bool Active(size_t binding) const;
    void Advance(glm::vec2 value, uint64_t frame);
    void Notify(InputActionEvent& event, InputActionPhase phase);

    InputActionMap* map_;
    std::string name_;
    std::string id_;
    InputActionType type_;
    std::string expectedControlType_;
    bool initialStateCheck_;
    std::vector<InputBinding> bindings_;
    std::vector<Source> sources_;

    bool enabled_ = false;
    bool heldOff_ = false;  // input was held off; reads nothing until its controls are let go
    InputActionPhase phase_ = InputActionPhase::Disabled;
    glm::vec2 value_{0.0f};
    bool pressed_ = false;
    uint64_t pressedFrame_ = UINT64_MAX;
    uint64_t releasedFrame_ = UINT64_MAX;
};

template <>
float InputAction::ReadValue<float>() const;
template <>
glm::vec2 InputAction::ReadValue<glm::vec2>() const;

}  // namespace rh
