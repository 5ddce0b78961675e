/*
 * Turns the bindings of one action into a value, a phase and notifications. AddBinding first
 * groups bindings into sources: one per plain binding, and one per composite with its four
 * direction lists. While the action is enabled, Update has Evaluate pick the strongest source and
 * passes the result to Advance, which compares it with the previous state, stamps press and
 * release frames and notifies listeners. The asset, reached through the map, supplies the devices,
 * the binding mask and the input system.
 */
#include "platform/input/InputAction.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <stdexcept>

#include "platform/input/InputActionAsset.h"
#include "platform/input/InputActionMap.h"
#include "platform/input/InputDevice.h"
#include "platform/input/InputSystem.h"

namespace rh {

namespace {

// The position in this list is the index into Source::parts, and ReadComposite relies on the same
// order when it builds the vector.
constexpr const char* kPartNames[4] = {"up", "down", "left", "right"};

int PartIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kPartNames[i]) return i;
    return -1;
}

}  // namespace

InputAction::InputAction(InputActionMap& map, std::string name, std::string id,
                         InputActionType type, std::string expectedControlType,
                         bool initialStateCheck)
    : map_(&map),
      name_(std::move(name)),
      id_(std::move(id)),
      type_(type),
      expectedControlType_(std::move(expectedControlType)),
      initialStateCheck_(initialStateCheck) {}

template <>
float InputAction::ReadValue<float>() const {
    return ValueAsFloat(value_);
}

template <>
glm::vec2 InputAction::ReadValue<glm::vec2>() const {
    return ValueAsVector(value_);
}

template <>
float InputActionCallbackContext::ReadValue<float>() const {
    return action_->ValueAsFloat(value_);
}

template <>
glm::vec2 InputActionCallbackContext::ReadValue<glm::vec2>() const {
    return action_->ValueAsVector(value_);
}

// Both the action's own ReadValue and the callback context's come through here, so the type rule
// is the same for a live value and for one captured in a notification.
float InputAction::ValueAsFloat(glm::vec2 value) const {
    if (readsVector())
        throw std::logic_error("input action \"" + name_ +
                               "\" has a two-axis value; read it as glm::vec2");
    return value.x;
}

glm::vec2 InputAction::ValueAsVector(glm::vec2 value) const {
    if (!readsVector())
        throw std::logic_error("input action \"" + name_ +
                               "\" has a single value; read it as float");
    return value;
}

// Order matters: a part attaches to the source added last, so its composite head must come
// directly before its run of parts. The index taken at the top is where the binding will land in
// bindings_, and Active uses it later to test that binding against the mask.
void InputAction::AddBinding(const InputBinding& binding) {
    size_t index = bindings_.size();
    if (binding.isPartOfComposite) {
        if (sources_.empty() || !sources_.back().composite)
            throw std::invalid_argument("composite part \"" + binding.name +
                                        "\" does not follow a composite");
        int part = PartIndex(binding.name);
        if (part < 0)
            throw std::invalid_argument("composite part \"" + binding.name +
                                        "\" is not up, down, left or right");
        bindings_.push_back(binding);
        // A part with an empty path still takes its place in bindings_, which keeps the indices in
        // step, but it adds no control to read.
        if (!binding.path.empty())
            sources_.back().parts[part].push_back({InputLayout::Require(binding.path), index});
        return;
    }
    if (binding.isComposite) {
        if (binding.path != "2DVector")
            throw std::invalid_argument("composite \"" + binding.path +
                                        "\" is not supported (only \"2DVector\")");
        bindings_.push_back(binding);
        sources_.push_back({index, true, std::nullopt, {}});
        return;
    }
    Source source{index, false, std::nullopt, {}};
    // The path is resolved before anything is stored, so a path that throws leaves both lists
    // unchanged. An empty path gives a source without a control, which Evaluate skips.
    if (!binding.path.empty()) source.control = Control{InputLayout::Require(binding.path), index};
    bindings_.push_back(binding);
    sources_.push_back(std::move(source));
}

void InputAction::Enable() {
    if (enabled_) return;
    enabled_ = true;
    phase_ = InputActionPhase::Waiting;
    value_ = glm::vec2(0.0f);
    pressed_ = false;
    // UINT64_MAX stands for "no frame", so a press or release stamped before the action was last
    // disabled cannot be reported again.
    pressedFrame_ = releasedFrame_ = UINT64_MAX;
    if (initialStateCheck_) return;  // the next frame reports held controls as new
    // Without the check, controls already held when enabled are the starting state: they
    // read as held but give no press this frame and no notification.
    value_ = Evaluate();
    // With the press point at 0.5, a control held at 0.3 starts out as Started and one held at 0.7
    // as Performed, so letting go later still gives a canceled notification.
    float magnitude = readsVector() ? glm::length(value_) : std::abs(value_.x);
    pressed_ = magnitude >= kPressPoint;
    if (magnitude > 0.0f)
        phase_ = pressed_ ? InputActionPhase::Performed : InputActionPhase::Started;
}

void InputAction::Disable() {
    if (!enabled_) return;
    // Must be taken before the phase is overwritten. The notification goes out last, when the
    // action already reads as disabled and zero, so a listener sees the final state and may enable
    // the action again.
    bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    enabled_ = false;
    phase_ = InputActionPhase::Disabled;
    value_ = glm::vec2(0.0f);
    pressed_ = false;
    pressedFrame_ = releasedFrame_ = UINT64_MAX;
    if (inProgress) canceled.Invoke({*this, InputActionPhase::Canceled, value_});
}

bool InputAction::WasPressedThisFrame() const {
    const InputSystem* system = map_->asset().system();
    return enabled_ && system && pressedFrame_ == system->frame();
}

bool InputAction::WasReleasedThisFrame() const {
    const InputSystem* system = map_->asset().system();
    return enabled_ && system && releasedFrame_ == system->frame();
}

void InputAction::Update(uint64_t frame) {
    if (!enabled_) return;
    const InputSystem* system = map_->asset().system();
    if (system && system->gameInputHeld()) {
        heldOff_ = true;
        // Feeding zero through the normal path, rather than just returning, releases a pressed
        // action and cancels one in progress when the hold begins.
        Advance(glm::vec2(0.0f), frame);
        return;
    }
    glm::vec2 value = Evaluate();
    // After a hold the reading stays forced to zero until the controls truly read zero once; the
    // frame after that can press again.
    if (heldOff_) {
        // A press made under the hold must not land the moment it ends.
        if (value != glm::vec2(0.0f))
            value = glm::vec2(0.0f);
        else
            heldOff_ = false;
    }
    Advance(value, frame);
}

void InputAction::Notify(InputActionEvent& event, InputActionPhase phase) {
    event.Invoke({*this, phase, value_});
}

// Moves the state one frame on. For a button action read at 0.3, 0.7, 0.4, 0.6 and 0 in successive
// frames: started; performed; back to Started with a release stamped but no notification;
// performed again; canceled. The value and frame stamps are set before listeners run, so a
// listener that queries the action sees this frame's state.
void InputAction::Advance(glm::vec2 value, uint64_t frame) {
    glm::vec2 old = value_;
    bool wasPressed = pressed_;
    value_ = value;
    float magnitude = readsVector() ? glm::length(value) : std::abs(value.x);
    bool actuated = magnitude > 0.0f;
    pressed_ = magnitude >= kPressPoint;
    if (pressed_ && !wasPressed) pressedFrame_ = frame;
    if (!pressed_ && wasPressed) releasedFrame_ = frame;

    using P = InputActionPhase;
    // A listener may disable the action; stop as soon as it does.
    if (!actuated) {
        if (phase_ == P::Started || phase_ == P::Performed) {
            phase_ = P::Waiting;
            Notify(canceled, P::Canceled);
        }
        return;
    }
    if (phase_ == P::Waiting) {
        phase_ = P::Started;
        Notify(started, P::Started);
        if (!enabled_) return;
        // A value action performs on any reading above zero, without waiting for the press point.
        // A button action falls through instead, so a jump from 0 to 1 gives started and performed
        // in the same frame.
        if (type_ == InputActionType::Value) {
            phase_ = P::Performed;
            Notify(performed, P::Performed);
            return;
        }
    }
    if (type_ == InputActionType::Value) {
        // A value held steady stays silent; performed repeats only when the reading differs from
        // the previous frame's.
        if (value_ != old) Notify(performed, P::Performed);
        return;
    }
    if (phase_ == P::Started && pressed_) {
        phase_ = P::Performed;
        Notify(performed, P::Performed);
    } else if (phase_ == P::Performed && !pressed_) {
        phase_ = P::Started;  // eased off without letting go; a new press performs again
    }
}

bool InputAction::Active(size_t binding) const {
    const std::optional<InputBinding>& mask = map_->asset().bindingMask();
    return !mask || bindings_[binding].Matches(*mask);
}

// The strongest reading of the control over all devices of its kind.
float InputAction::ReadControl(const Control& c, const std::vector<const InputDevice*>& devices,
                               glm::vec2* vector) const {
    const InputSystem* system = map_->asset().system();
    float best = 0.0f;
    glm::vec2 bestValue(0.0f);
    for (const InputDevice* device : devices) {
        // Layouts are compared by address, so a control is read only from devices that share the
        // very layout object its path resolved to.
        if (&device->layout() != c.control.layout) continue;
        glm::vec2 v = device->Read(system ? system->ControlFor(*device, *c.control.control)
                                          : *c.control.control);
        float magnitude = c.control.control->IsVector() ? glm::length(v) : std::abs(v.x);
        // The comparison is strict: on a tie the earlier device wins, and with no matching device
        // the result stays zero.
        if (magnitude > best) {
            best = magnitude;
            bestValue = v;
        }
    }
    if (vector) *vector = bestValue;
    return best;
}

// Digital and normalised: each part counts as fully pressed from the press point on.
glm::vec2 InputAction::ReadComposite(const Source& s,
                                     const std::vector<const InputDevice*>& devices) const {
    float part[4] = {};
    // A mask that matches the composite's head switches on all its parts; otherwise each part has
    // to match by itself.
    bool headActive = Active(s.binding);
    for (int p = 0; p < 4; ++p)
        for (const Control& c : s.parts[p])
            if ((headActive || Active(c.binding)) &&
                ReadControl(c, devices, nullptr) >= kPressPoint)
                part[p] = 1.0f;
    // Right minus left and up minus down, so opposite directions cancel out. Up with right gives
    // (1, 1), scaled to about (0.71, 0.71) so that diagonals are no stronger than straight moves.
    // The zero vector skips the division.
    glm::vec2 v(part[3] - part[2], part[0] - part[1]);
    float length = glm::length(v);
    return length > 0.0f ? v / length : v;
}

glm::vec2 InputAction::Evaluate() const {
    const std::vector<const InputDevice*>& devices = map_->asset().FrameDevices();
    glm::vec2 best(0.0f);
    float bestMagnitude = 0.0f;
    for (const Source& s : sources_) {
        glm::vec2 v(0.0f);
        // Stays true for composites, whose result is a vector, so a single-value action takes
        // their length.
        bool vectorControl = true;
        if (s.composite) {
            v = ReadComposite(s, devices);
        } else if (s.control && Active(s.binding)) {
            ReadControl(*s.control, devices, &v);
            vectorControl = s.control->control.control->IsVector();
        } else {
            continue;
        }
        // Bring the reading to the action's kind: a button on a two-axis action is its X,
        // a stick on a single-value action is its length.
        if (!readsVector() && vectorControl) v = glm::vec2(glm::length(v), 0.0f);
        float magnitude = readsVector() ? glm::length(v) : std::abs(v.x);
        // Sources compete rather than add up: a stick at 0.4 and a key at 1 give 1, and on equal
        // strength the binding added first wins.
        if (magnitude > bestMagnitude) {
            bestMagnitude = magnitude;
            best = v;
        }
    }
    return best;
}

}  // namespace rh
