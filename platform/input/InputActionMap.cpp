/*
 * Owns the actions of one map and passes enabling, disabling and frame updates on to them. While
 * the map is built, actions have to be added before their bindings, because AddBinding looks its
 * action up by name or id. The map also keeps its own list of bindings across all actions, in the
 * order given.
 */
#include "platform/input/InputActionMap.h"

#include <stdexcept>

namespace rh {

InputActionMap::InputActionMap(InputActionAsset& asset, std::string name, std::string id)
    : asset_(&asset), name_(std::move(name)), id_(std::move(id)) {}

InputAction* InputActionMap::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    for (const auto& action : actions_)
        if (action->name() == nameOrId || (!action->id().empty() && action->id() == nameOrId))
            return action.get();
    if (throwIfNotFound)
        throw std::out_of_range("no input action \"" + std::string(nameOrId) + "\" in map \"" +
                                name_ + "\"");
    return nullptr;
}

void InputActionMap::Enable() {
    for (auto& action : actions_) action->Enable();
}

void InputActionMap::Disable() {
    for (auto& action : actions_) action->Disable();
}

bool InputActionMap::enabled() const {
    // One enabled action is enough; a map without actions counts as disabled.
    for (const auto& action : actions_)
        if (action->enabled()) return true;
    return false;
}

InputAction& InputActionMap::AddAction(std::string name, std::string id, InputActionType type,
                                       std::string expectedControlType, bool initialStateCheck) {
    if (name.empty()) throw std::invalid_argument("action has no name");
    // FindAction also compares ids, so a name equal to an earlier action's id is refused too.
    if (FindAction(name)) throw std::invalid_argument("action \"" + name + "\" is defined twice");
    actions_.push_back(std::make_unique<InputAction>(*this, std::move(name), std::move(id), type,
                                                     std::move(expectedControlType),
                                                     initialStateCheck));
    // Each action is allocated separately, so this reference stays valid as the list grows.
    return *actions_.back();
}

void InputActionMap::AddBinding(const InputBinding& binding) {
    InputAction* action = FindAction(binding.action);
    if (!action)
        throw std::invalid_argument("binding \"" + binding.path + "\" names action \"" +
                                    binding.action + "\", which map \"" + name_ +
                                    "\" does not have");
    // A part belongs to the composite right before it.
    if (binding.isPartOfComposite) {
        // The action checks only its own bindings, so the order across actions is checked here.
        // After a composite for Move and a binding for Jump, a further Move part would pass the
        // action's check but is refused by this one.
        bool follows = !bindings_.empty() &&
                       (bindings_.back().isComposite || bindings_.back().isPartOfComposite);
        if (!follows || FindAction(bindings_.back().action) != action)
            throw std::invalid_argument("composite part \"" + binding.name +
                                        "\" does not follow a composite of action \"" +
                                        binding.action + "\"");
    }
    // The action goes first because it may throw, and a refused binding must not enter the map's
    // list.
    action->AddBinding(binding);
    bindings_.push_back(binding);
}

void InputActionMap::Update(uint64_t frame) {
    // Runs in the order added, so a listener that disables a later action stops it from being read
    // in the same frame.
    for (auto& action : actions_) action->Update(frame);
}

}  // namespace rh
