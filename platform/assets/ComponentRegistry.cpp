#include "platform/assets/ComponentRegistry.h"

namespace rh {

const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string ComponentRegistry::NameOf(const Behaviour& c) const {
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? c.TypeName() : it->second;
}

}  // namespace rh
