/*
 * Parses the text into a JSON tree and walks it from the top: the root object, each map with its
 * actions and then its bindings, and last the control schemes, filling the asset on the way. Each
 * object is tested for its kind and for unknown keys before its fields are read. A path such as
 * maps[0].actions[2] is handed down with it, so that the error can name the exact spot. The first
 * problem throws, so the caller gets a complete asset or none.
 */
#include "platform/input/InputDefinitionReader.h"

#include <nlohmann/json.hpp>

#include "platform/input/InputActionAsset.h"

namespace rh {

using nlohmann::json;

std::unique_ptr<InputActionAsset> InputDefinitionReader::Read(std::string_view text,
                                                              InputSystem& input) const {
    // The last argument turns the library's exceptions off: bad text gives a discarded value,
    // which can then be reported with the source's name like any other problem.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) Fail("", "not valid JSON");
    if (!root.is_object()) Fail("", "expected an object");
    OnlyKeys(root, {"name", "maps", "controlSchemes"}, "");
    // Owned from here on, so a throw in a later step destroys the half-filled asset.
    std::unique_ptr<InputActionAsset> asset(new InputActionAsset(input));
    asset->name_ = Text(root, "name", "", false);
    const json* maps = List(root, "maps", "");
    // List gives null just for an absent key. The "maps" key is therefore required, while an empty
    // list is accepted.
    if (!maps) Fail("maps", "missing");
    for (size_t i = 0; i < maps->size(); ++i)
        ReadMap((*maps)[i], "maps[" + std::to_string(i) + "]", *asset);
    ReadControlSchemes(root, *asset);
    asset->Index();
    return asset;
}

void InputDefinitionReader::ReadMap(const json& j, const std::string& where,
                                    InputActionAsset& asset) const {
    if (!j.is_object()) Fail(where, "expected an object");
    OnlyKeys(j, {"name", "id", "actions", "bindings"}, where);
    std::string name = Text(j, "name", where, true);
    // Tested before the new map is added; afterwards the search would find the map itself.
    if (asset.FindActionMap(name)) Fail(where + ".name", "map \"" + name + "\" is defined twice");
    asset.maps_.push_back(
        std::make_unique<InputActionMap>(asset, name, Text(j, "id", where, false)));
    // Actions go in first, so AddBinding runs on a map that already holds all its actions.
    ReadActions(j, where, *asset.maps_.back());
    ReadBindings(j, where, *asset.maps_.back());
}

void InputDefinitionReader::ReadActions(const json& j, const std::string& mapWhere,
                                        InputActionMap& map) const {
    const json* actions = List(j, "actions", mapWhere);
    // A map may leave out its actions; an empty result is not an error here.
    if (!actions) return;
    for (size_t i = 0; i < actions->size(); ++i) {
        const json& a = (*actions)[i];
        std::string where = mapWhere + ".actions[" + std::to_string(i) + "]";
        if (!a.is_object()) Fail(where, "expected an object");
        OnlyKeys(a,
                 {"name", "type", "id", "expectedControlType", "processors", "interactions",
                  "initialStateCheck"},
                 where);
        std::string name = Text(a, "name", where, true);
        std::string type = Text(a, "type", where, true);
        // The match is exact, case included. Once it has passed, the call below can take whatever
        // is not "Value" to be "Button".
        if (type != "Value" && type != "Button")
            Fail(where + ".type", "expected \"Value\" or \"Button\", got \"" + type + "\"");
        RequireEmpty(a, "processors", where);
        RequireEmpty(a, "interactions", where);
        // AddAction knows nothing of the file. Its std::invalid_argument is turned into an
        // InputDefinitionError that carries the entry's path, and ReadBindings does the same for
        // AddBinding.
        try {
            map.AddAction(name, Text(a, "id", where, false),
                          type == "Value" ? InputActionType::Value : InputActionType::Button,
                          Text(a, "expectedControlType", where, false),
                          Flag(a, "initialStateCheck", where));
        } catch (const std::invalid_argument& e) {
            Fail(where, e.what());
        }
    }
}

void InputDefinitionReader::ReadBindings(const json& j, const std::string& mapWhere,
                                         InputActionMap& map) const {
    const json* bindings = List(j, "bindings", mapWhere);
    if (!bindings) return;
    // Bindings are added one by one in file order, which has to be kept: the parts of a composite
    // belong to the head that comes before them.
    for (size_t i = 0; i < bindings->size(); ++i) {
        const json& b = (*bindings)[i];
        std::string where = mapWhere + ".bindings[" + std::to_string(i) + "]";
        if (!b.is_object()) Fail(where, "expected an object");
        OnlyKeys(b,
                 {"name", "id", "path", "action", "groups", "isComposite", "isPartOfComposite",
                  "processors", "interactions"},
                 where);
        InputBinding binding;
        binding.name = Text(b, "name", where, false);
        binding.id = Text(b, "id", where, false);
        binding.path = Text(b, "path", where, true);
        binding.action = Text(b, "action", where, true);
        binding.groups = Text(b, "groups", where, false);
        binding.isComposite = Flag(b, "isComposite", where);
        binding.isPartOfComposite = Flag(b, "isPartOfComposite", where);
        RequireEmpty(b, "processors", where);
        RequireEmpty(b, "interactions", where);
        try {
            map.AddBinding(binding);
        } catch (const std::invalid_argument& e) {
            Fail(where, e.what());
        }
    }
}

// The list is optional. Each scheme is filled in a local and moved into the asset once all its
// fields have been read.
void InputDefinitionReader::ReadControlSchemes(const json& root, InputActionAsset& asset) const {
    const json* schemes = List(root, "controlSchemes", "");
    if (!schemes) return;
    for (size_t i = 0; i < schemes->size(); ++i) {
        const json& s = (*schemes)[i];
        std::string where = "controlSchemes[" + std::to_string(i) + "]";
        if (!s.is_object()) Fail(where, "expected an object");
        OnlyKeys(s, {"name", "bindingGroup", "devices"}, where);
        InputControlScheme scheme;
        scheme.name = Text(s, "name", where, true);
        scheme.bindingGroup = Text(s, "bindingGroup", where, false);
        if (const json* devices = List(s, "devices", where)) {
            for (size_t d = 0; d < devices->size(); ++d) {
                std::string dw = where + ".devices[" + std::to_string(d) + "]";
                const json& device = (*devices)[d];
                if (!device.is_object()) Fail(dw, "expected an object");
                OnlyKeys(device, {"devicePath", "isOptional"}, dw);
                // Braces evaluate from left to right, so a missing devicePath is reported before a
                // wrong isOptional.
                scheme.devices.push_back(
                    {Text(device, "devicePath", dw, true), Flag(device, "isOptional", dw)});
            }
        }
        asset.controlSchemes_.push_back(std::move(scheme));
    }
}

// An absent optional key gives "", but a key that is present must hold a string: null or a number
// is refused even when the key is optional. `required` asks only for the key, so an empty string
// passes. At the root `where` is empty and the path is the bare key ("name"); deeper down it is
// joined with a dot ("maps[0].name").
std::string InputDefinitionReader::Text(const json& obj, const char* key, const std::string& where,
                                        bool required) const {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) Fail(where.empty() ? key : where + "." + key, "missing");
        return "";
    }
    if (!it->is_string()) Fail(where.empty() ? key : where + "." + key, "expected a string");
    return it->get<std::string>();
}

// Absent means false; 0, 1 or "true" in quotes are refused. The path is joined without a test for
// an empty `where`, so call this for nested objects, as the present callers do, and not for the
// root.
bool InputDefinitionReader::Flag(const json& obj, const char* key, const std::string& where) const {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    if (!it->is_boolean()) Fail(where + "." + key, "expected true or false");
    return it->get<bool>();
}

// The result points into `obj`, so it is valid only as long as the tree that Read holds. Null
// means the key is absent; an empty list gives a non-null pointer with size 0.
const json* InputDefinitionReader::List(const json& obj, const char* key,
                                        const std::string& where) const {
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (!it->is_array()) Fail(where.empty() ? key : where + "." + key, "expected a list");
    return &*it;
}

// A misspelled key would otherwise leave its part silently at the default.
void InputDefinitionReader::OnlyKeys(const json& obj, std::initializer_list<const char*> known,
                                     const std::string& where) const {
    // The library keeps an object's keys sorted, so of several unknown keys the alphabetically
    // first is the one named.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool listed = false;
        for (const char* k : known) listed = listed || it.key() == k;
        if (!listed) Fail(where.empty() ? it.key() : where + "." + it.key(), "unknown key");
    }
}

// Processors and interactions are not supported; refuse them rather than ignore them.
void InputDefinitionReader::RequireEmpty(const json& obj, const char* key,
                                         const std::string& where) const {
    // Going through Text means that an absent key and "" both pass, while a list or an object is
    // refused as not being a string.
    if (!Text(obj, key, where, false).empty())
        Fail(where + "." + key, "not supported (must be empty)");
}

// With source "a.inputactions", where "maps[0].name" and problem "missing", the message reads
// "a.inputactions: maps[0].name: missing". An empty `where` drops the middle part, as in
// "a.inputactions: not valid JSON".
void InputDefinitionReader::Fail(const std::string& where, const std::string& problem) const {
    throw InputDefinitionError(source_ + (where.empty() ? "" : ": " + where) + ": " + problem);
}

}  // namespace rh
