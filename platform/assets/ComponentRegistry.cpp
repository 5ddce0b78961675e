/*
 * Stores what each component class offers the data files and applies field values to live
 * components. Classes the files can name are kept by name, with a second map from C++ type to
 * name; unnamed bases are kept by type. Registration copies a base's fields and operations into
 * the new entry, so later lookups search one entry and do not climb the class tree.
 */
#include "platform/assets/ComponentRegistry.h"

#include <algorithm>

namespace rh {

void ComponentRegistry::Entry::Bind(Behaviour& c, const nlohmann::json& values,
                                    BindContext& ctx) const {
    // A throw part way leaves the fields already visited set on the component.
    for (auto it = values.begin(); it != values.end(); ++it)
        BindField(c, it.key(), it.value(), ctx);
}

void ComponentRegistry::Entry::BindField(Behaviour& c, const std::string& field,
                                         const nlohmann::json& value, BindContext& ctx) const {
    auto s = fields.find(field);
    if (s == fields.end()) throw BindError("field \"" + field + "\": unknown field");
    try {
        s->second(c, value, ctx);
    } catch (const BindError& err) {
        throw BindError("field \"" + field + "\": " + err.what());
    }
}

const Operation* ComponentRegistry::Entry::FindOperation(const std::string& op) const {
    auto it = operations.find(op);
    return it == operations.end() ? nullptr : &it->second;
}

bool ComponentRegistry::Entry::IsA(std::type_index base) const {
    // `bases` already holds the bases of bases, so one flat search covers the whole chain.
    return base == type || std::find(bases.begin(), bases.end(), base) != bases.end();
}

// A base registered later would lend nothing, silently: registration order is checked.
void ComponentRegistry::Inherit(Entry& e, std::type_index base) const {
    const Entry* found = EntryOfType(base);
    if (!found)
        throw std::logic_error(std::string("the base ") + base.name() + " of " + e.name +
                               " must be registered before it");
    const Entry& from = *found;
    if (std::find(e.bases.begin(), e.bases.end(), base) == e.bases.end()) e.bases.push_back(base);
    // Describe calls this before adding the class's own fields, so those overwrite the copies.
    // With two bases that both have "size", the one listed later wins.
    for (const auto& field : from.fields) e.fields[field.first] = field.second;
    for (const auto& op : from.operations) e.operations[op.first] = op.second;
    for (std::type_index b : from.bases)
        if (std::find(e.bases.begin(), e.bases.end(), b) == e.bases.end()) e.bases.push_back(b);
}

void ComponentRegistry::Add(Entry e) {
    names_.insert_or_assign(e.type, e.name);
    std::string name = e.name;
    // Entry has no default constructor, so operator[] would not compile here. Registering a name
    // again replaces the entry, but classes that inherited from it keep their copies.
    entries_.insert_or_assign(name, std::move(e));
}

void ComponentRegistry::AddBase(Entry e) {
    std::type_index type = e.type;
    bases_.insert_or_assign(type, std::move(e));
}

const ComponentRegistry::Entry* ComponentRegistry::EntryOfType(std::type_index type) const {
    auto name = names_.find(type);
    if (name != names_.end()) return &entries_.at(name->second);
    auto base = bases_.find(type);
    return base == bases_.end() ? nullptr : &base->second;
}

std::vector<const ComponentRegistry::Entry*> ComponentRegistry::All() const {
    std::vector<const Entry*> all;
    for (const auto& [name, e] : entries_) all.push_back(&e);
    for (const auto& [type, e] : bases_) all.push_back(&e);
    return all;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::EntryOf(const Behaviour& c) const {
    // typeid gives the object's exact class: an unregistered class derived from a registered one
    // finds nothing, though its base has an entry.
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? nullptr : Find(it->second);
}

std::string ComponentRegistry::NameOf(const Behaviour& c) const {
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? c.TypeName() : it->second;
}

}  // namespace rh
