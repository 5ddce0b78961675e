#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputAction.h"
#include "platform/input/InputBinding.h"

namespace rh {

class InputActionAsset;

// A named group of actions with their bindings, enabled and disabled together.
class InputActionMap {
public:
    InputActionMap(InputActionAsset& asset, std::string name, std::string id);
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    const std::string& name() const { return name_; }
    const std::string& id() const { return id_; }
    InputActionAsset& asset() const { return *asset_; }
    const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
    // Every binding of the map, in the definition's order.
    const std::vector<InputBinding>& bindings() const { return bindings_; }

    // By exact name or id; throws std::out_of_range when missing and `throwIfNotFound`.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;

    void Enable();
    void Disable();
    // True while any of its actions is enabled.
    bool enabled() const;

    // Used while the asset is built; both throw std::invalid_argument on a bad entry.
    InputAction& AddAction(std::string name, std::string id, InputActionType type,
                           std::string expectedControlType, bool initialStateCheck);
    void AddBinding(const InputBinding& binding);

    void Update(uint64_t frame);

private:
    InputActionAsset* asset_;
    std::string name_;
    std::string id_;
    std::vector<std::unique_ptr<InputAction>> actions_;
    std::vector<InputBinding> bindings_;
};

}  // namespace rh
