#pragma once
#include <string>
#include <vector>

namespace rh {

// A named set of devices that a player uses together, with the binding group of its bindings.
struct InputControlScheme {
    struct DeviceRequirement {
        std::string devicePath;  // e.g. "<Gamepad>"
        bool isOptional = false;
    };
    std::string name;
    std::string bindingGroup;
    std::vector<DeviceRequirement> devices;
};

}  // namespace rh
