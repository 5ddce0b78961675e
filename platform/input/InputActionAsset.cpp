/*
 * Holds a set of action maps together and links them to the input system. The constructor
 * registers the set and the destructor unregisters it, unless the system has detached first.
 * Lookups walk the maps in order or use the flat lists built by Index. During Update the device
 * list is gathered once and shared by the actions, which fetch it through FrameDevices.
 */
#include "platform/input/InputActionAsset.h"

#include <algorithm>

#include "platform/input/InputDefinitionReader.h"
#include "platform/input/InputSystem.h"

namespace rh {

InputActionAsset::InputActionAsset(InputSystem& input) : system_(&input) {
    system_->Register(this);
}

InputActionAsset::~InputActionAsset() {
    if (system_) system_->Unregister(this);
}

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view json,
                                                             InputSystem& input,
                                                             const std::string& source) {
    return InputDefinitionReader(source).Read(json, input);
}

// The flat lists are snapshots: raw pointers to actions the maps own, and copies of the bindings.
// Changes to the maps show up here only after another call, which rebuilds both from empty.
void InputActionAsset::Index() {
    actions_.clear();
    bindings_.clear();
    for (const auto& map : maps_) {
        for (const auto& action : map->actions()) actions_.push_back(action.get());
        bindings_.insert(bindings_.end(), map->bindings().begin(), map->bindings().end());
    }
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view nameOrId,
                                                bool throwIfNotFound) const {
    // The empty-id test keeps a map without an id from matching an empty search text through its
    // id.
    for (const auto& map : maps_)
        if (map->name() == nameOrId || (!map->id().empty() && map->id() == nameOrId))
            return map.get();
    if (throwIfNotFound)
        throw std::out_of_range("no input action map \"" + std::string(nameOrId) +
                                "\" in input actions \"" + name_ + "\"");
    return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    for (const auto& map : maps_)
        if (InputAction* action = map->FindAction(nameOrId)) return action;
    // The whole text is tried first in each map, so a bare name found in two maps gives the
    // earlier map's action. "Player/Jump" then splits at the first slash, which picks the map
    // explicitly.
    size_t slash = nameOrId.find('/');
    if (slash != std::string_view::npos)
        if (InputActionMap* map = FindActionMap(nameOrId.substr(0, slash)))
            if (InputAction* action = map->FindAction(nameOrId.substr(slash + 1))) return action;
    if (throwIfNotFound)
        throw std::out_of_range("no input action \"" + std::string(nameOrId) +
                                "\" in input actions \"" + name_ + "\"");
    return nullptr;
}

int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
    for (InputAction* candidate : actions_) {
        const auto& bindings = candidate->bindings();
        for (size_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].Matches(mask)) {
                action = candidate;
                // This index counts within the action's own bindings, not within the set-wide list
                // from bindings().
                return static_cast<int>(i);
            }
        }
    }
    action = nullptr;
    return -1;
}

bool InputActionAsset::Contains(const InputAction* action) const {
    return std::find(actions_.begin(), actions_.end(), action) != actions_.end();
}

void InputActionAsset::Enable() {
    for (auto& map : maps_) map->Enable();
}

void InputActionAsset::Disable() {
    for (auto& map : maps_) map->Disable();
}

bool InputActionAsset::enabled() const {
    return std::any_of(maps_.begin(), maps_.end(), [](const auto& m) { return m->enabled(); });
}

std::vector<const InputDevice*> InputActionAsset::ActiveDevices() const {
    if (!system_) return {};
    std::vector<const InputDevice*> all = system_->devices();
    // No list means all devices, whereas a list that is set but empty means none.
    if (!devices_) return all;
    std::vector<const InputDevice*> chosen;
    // Walking the system's list keeps its order and drops chosen devices it no longer has; the
    // stored pointers are compared, not followed.
    for (const InputDevice* device : all)
        if (std::find(devices_->begin(), devices_->end(), device) != devices_->end())
            chosen.push_back(device);
    return chosen;
}

const std::vector<const InputDevice*>& InputActionAsset::FrameDevices() const {
    // Outside an update, as when an action is enabled and reads its starting state, the list is
    // gathered afresh. The returned reference is to a shared cache that later calls overwrite.
    if (!updating_) frameDevices_ = ActiveDevices();
    return frameDevices_;
}

void InputActionAsset::Update(uint64_t frame) {
    frameDevices_ = ActiveDevices();
    // While this is set, FrameDevices returns the gathered list as it is, and SetDevices refreshes
    // it if a listener changes the devices midway.
    updating_ = true;
    for (auto& map : maps_) map->Update(frame);
    updating_ = false;
}

}  // namespace rh
