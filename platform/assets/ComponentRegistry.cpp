/*
 * Turns a class name from a data file into the recipe for a component, and a live component back
 * into its recipe or name. Registration fills an Entry, merges in what its bases lend through
 * Inherit and stores it with Add; lookups then go by name through entries_ or by C++ type through
 * names_. A base must be registered before the classes that name it, because Inherit copies from
 * it at that moment.
 */
#include "platform/assets/ComponentRegistry.h"

#include <algorithm>

namespace rh {

void ComponentRegistry::Entry::Bind(Behaviour& c, const nlohmann::json& values,
                                    BindContext& ctx) const {
    // Fields are set in the sorted key order of the JSON object, not in the order written. A throw
    // leaves the earlier ones set.
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto s = fields.find(it.key());
        if (s == fields.end()) throw BindError("field \"" + it.key() + "\": unknown field");
        try {
            s->second(c, it.value(), ctx);
        } catch (const BindError& err) {
            throw BindError("field \"" + it.key() + "\": " + err.what());
        }
    }
}

const Operation* ComponentRegistry::Entry::FindOperation(const std::string& op) const {
    auto it = operations.find(op);
    return it == operations.end() ? nullptr : &it->second;
}

bool ComponentRegistry::Entry::IsA(std::type_index base) const {
    return base == type || std::find(bases.begin(), bases.end(), base) != bases.end();
}

void ComponentRegistry::Inherit(Entry& e, std::type_index base) const {
    if (std::find(e.bases.begin(), e.bases.end(), base) == e.bases.end()) e.bases.push_back(base);
    auto name = names_.find(base);
    if (name == names_.end()) return;  // an abstract base: only its identity is known
    const Entry& from = entries_.at(name->second);
    // Assignment overwrites, so when two bases share a field name the one listed later wins.
    for (const auto& field : from.fields) e.fields[field.first] = field.second;
    for (const auto& op : from.operations) e.operations[op.first] = op.second;
    for (std::type_index b : from.bases)
        if (std::find(e.bases.begin(), e.bases.end(), b) == e.bases.end()) e.bases.push_back(b);
}

void ComponentRegistry::Add(Entry e) {
    names_.insert_or_assign(e.type, e.name);
    std::string name = e.name;
    entries_.insert_or_assign(name, std::move(e));
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

// Matches the exact type, so an unregistered subclass of a registered class gives null.
const ComponentRegistry::Entry* ComponentRegistry::EntryOf(const Behaviour& c) const {
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? nullptr : Find(it->second);
}

std::string ComponentRegistry::NameOf(const Behaviour& c) const {
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? c.TypeName() : it->second;
}

}  // namespace rh
