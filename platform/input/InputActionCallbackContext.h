#pragma once
#include <glm/vec2.hpp>

namespace rh {

class InputAction;

enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

// What a started, performed or canceled notification tells its listener.
class InputActionCallbackContext {
public:
    InputActionCallbackContext(InputAction& action, InputActionPhase phase, glm::vec2 value)
        : action_(&action), phase_(phase), value_(value) {}

    InputAction& action() const { return *action_; }
    InputActionPhase phase() const { return phase_; }
    bool started() const { return phase_ == InputActionPhase::Started; }
    bool performed() const { return phase_ == InputActionPhase::Performed; }
    bool canceled() const { return phase_ == InputActionPhase::Canceled; }
    // float or glm::vec2, as the action's own ReadValue (same type rules).
    template <class T>
    T ReadValue() const {
        static_assert(sizeof(T) == 0, "ReadValue reads float or glm::vec2");
    }

private:
    InputAction* action_;
    InputActionPhase phase_;
    glm::vec2 value_;
};

template <>
float InputActionCallbackContext::ReadValue<float>() const;
template <>
glm::vec2 InputActionCallbackContext::ReadValue<glm::vec2>() const;

}  // namespace rh
