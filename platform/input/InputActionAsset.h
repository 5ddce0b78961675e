#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputActionMap.h"
#include "platform/input/InputBinding.h"
#include "platform/input/InputControlScheme.h"

namespace rh {

class InputDevice;
class InputSystem;

// A definition text that cannot be used; the message names the source and the field.
class InputDefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A set of action maps built from a definition text (JSON: {"name", "maps": [{"name", "id",
// "actions": [...], "bindings": [...]}], "controlSchemes": [...]}). It registers with the
// input system, which advances its enabled actions once per frame. Either may go first: a set
// whose input system has gone reads nothing.
class InputActionAsset {
public:
    using Iterator = std::vector<InputAction*>::const_iterator;

    // Throws InputDefinitionError naming `source` and the field at fault.
    static std::unique_ptr<InputActionAsset> FromJson(std::string_view json, InputSystem& input,
                                                      const std::string& source = "input actions");
    ~InputActionAsset();
    InputActionAsset(const InputActionAsset&) = delete;
    InputActionAsset& operator=(const InputActionAsset&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<InputActionMap>>& maps() const { return maps_; }
    InputActionMap* FindActionMap(std::string_view nameOrId, bool throwIfNotFound = false) const;
    // By name or id in any map, or as "Map/Action"; throws std::out_of_range when missing and
    // `throwIfNotFound`.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
    // The index of the first binding matching `mask` within its action's bindings, or -1;
    // `action` is set to that action (or null).
    int FindBinding(const InputBinding& mask, InputAction*& action) const;
    bool Contains(const InputAction* action) const;

    void Enable();
    void Disable();
    bool enabled() const;

    // Only bindings matching the mask are read while one is set.
    const std::optional<InputBinding>& bindingMask() const { return bindingMask_; }
    void SetBindingMask(std::optional<InputBinding> mask) { bindingMask_ = std::move(mask); }
    // Only these devices are read while a list is set.
    const std::optional<std::vector<const InputDevice*>>& devices() const { return devices_; }
    void SetDevices(std::optional<std::vector<const InputDevice*>> devices) {
        devices_ = std::move(devices);
        if (updating_) frameDevices_ = ActiveDevices();  // a listener narrowed it mid-update
    }
    const std::vector<InputControlScheme>& controlSchemes() const { return controlSchemes_; }
    // Every binding of every map, in order.
    const std::vector<InputBinding>& bindings() const { return bindings_; }

    // Every action of every map, in order.
    Iterator begin() const { return actions_.begin(); }
    Iterator end() const { return actions_.end(); }

    // The input system this set reads, or null once it has gone.
    InputSystem* system() const { return system_; }
    // The devices read this frame: the system's, narrowed by `devices()`.
    std::vector<const InputDevice*> ActiveDevices() const;
    // The same, gathered once for all the set's actions while it updates.
    const std::vector<const InputDevice*>& FrameDevices() const;
    void Update(uint64_t frame);
    void DetachSystem() { system_ = nullptr; }

private:
    explicit InputActionAsset(InputSystem& input);
    void Index();

    InputSystem* system_;
    std::string name_;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
    std::vector<InputControlScheme> controlSchemes_;
    std::vector<InputBinding> bindings_;
    std::vector<InputAction*> actions_;
    std::optional<InputBinding> bindingMask_;
    std::optional<std::vector<const InputDevice*>> devices_;
    mutable std::vector<const InputDevice*> frameDevices_;
    bool updating_ = false;  // frameDevices_ holds this update's devices

    friend class InputDefinitionReader;
};

}  // namespace rh
