/*
 * Walks a scene or template as written and throws at the first key or kind of value it does not
 * accept. Each level checks its own keys and kinds first and goes down into components, children
 * and patches only after that, so the deeper checks can index the lists as arrays. The path of
 * names is built on the way down and goes into the messages. Nothing is changed or collected: a
 * document with two mistakes reports one.
 */
#include "platform/assets/DocumentSchema.h"

#include <algorithm>
#include <vector>

#include "platform/assets/BindContext.h"

namespace rh {

namespace {

using Keys = std::vector<std::string>;

// Keys that set an object's own values (also what a patch's "set" may hold).
const Keys kValueKeys = {"name", "tag", "layer", "active", "position", "rotation", "scale"};
const Keys kComponentKeys = {"type", "fields", "enabled"};
// Both the keys a patch may hold and the list CheckPatch runs through ExpectKind. A key added here
// needs its kind there too, or it falls to the last case and must be an array.
const Keys kPatchKeys = {"at",     "set",     "addComponents", "addChildren",     "component",
                         "fields", "enabled", "type",          "removeComponent", "remove"};

std::string List(const Keys& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

bool Has(const Keys& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string Kind(const nlohmann::json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "true/false";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

void Expect(bool ok, const nlohmann::json& j, const std::string& where, const std::string& key,
            const std::string& wanted) {
    if (!ok)
        throw BindError(where + ", key \"" + key + "\": expected " + wanted + ", got " + Kind(j));
}

// A missing key passes; callers that need one ask for it themselves.
void ExpectKind(const nlohmann::json& node, const std::string& key, const std::string& where) {
    if (!node.contains(key)) return;
    const nlohmann::json& v = node[key];
    // A list of paths gets its own test, element by element. The empty list is refused because
    // CheckPatch reads the first path: without this, op["at"][0] would be out of range.
    if (key == "at" && v.is_array()) {
        for (const auto& path : v) Expect(path.is_string(), path, where, key, "paths \"@/...\"");
        Expect(!v.empty(), v, where, key, "at least one path");
    } else if (key == "name" || key == "tag" || key == "template" || key == "base" || key == "at" ||
               key == "type" || key == "component" || key == "removeComponent")
        Expect(v.is_string(), v, where, key, "a string");
    else if (key == "layer")
        Expect(v.is_number_integer(), v, where, key, "an integer");
    else if (key == "active" || key == "enabled" || key == "remove")
        Expect(v.is_boolean(), v, where, key, "true or false");
    else if (key == "position" || key == "rotation" || key == "scale")
        Expect(v.is_array(), v, where, key, "an array of 3 numbers");
    else if (key == "fields" || key == "set")
        Expect(v.is_object(), v, where, key, "an object");
    else
        Expect(v.is_array(), v, where, key, "an array");
}

// `node` must be an object, since key() works on object iterators only; callers test that first.
void RejectUnknown(const nlohmann::json& node, const Keys& known, const std::string& where,
                   const std::string& what) {
    for (auto it = node.begin(); it != node.end(); ++it)
        if (!Has(known, it.key()))
            throw BindError(where + ": unknown " + what + " \"" + it.key() +
                            "\" (known: " + List(known) + ")");
}

std::string ObjectWhere(const std::string& path) {
    return "object \"" + path + "\"";
}

}  // namespace

void DocumentSchema::CheckScene(const nlohmann::json& doc) const {
    if (!doc.is_object()) throw BindError("a scene must be a JSON object");
    RejectUnknown(doc, {"objects"}, "the scene", "key");
    if (!doc.contains("objects") || !doc["objects"].is_array())
        throw BindError("key \"objects\": a scene needs an array of objects");
    // The empty parent makes each top object's path start with its own name. An empty array
    // passes.
    for (const auto& o : doc["objects"]) CheckObject(o, "", Place::SceneObject);
}

void DocumentSchema::CheckTemplate(const nlohmann::json& doc) const {
    if (!doc.is_object()) throw BindError("a template must be a JSON object");
    CheckObject(doc, "", Place::TemplateRoot);
}

void DocumentSchema::CheckObject(const nlohmann::json& node, const std::string& parent,
                                 Place place) const {
    if (!node.is_object())
        throw BindError((parent.empty() ? std::string("an object entry")
                                        : "a child of " + ObjectWhere(parent)) +
                        " must be a JSON object, got " + Kind(node));
    // NameOf runs before the kinds are checked, so a bad "name" such as 5 must not stop it;
    // ExpectKind reports the mistake below, under the fallback name.
    const std::string name = NameOf(node);
    // "Wheel" under "Car" becomes "Car/Wheel".
    const std::string here = parent.empty() ? name : parent + "/" + name;
    const std::string where = ObjectWhere(here);

    // The keys allowed depend on the place: a scene object or child that has "base" without
    // "template" is turned down as having an unknown key.
    Keys known = kValueKeys;
    for (const char* k : {"components", "children", "template"}) known.push_back(k);
    if (place == Place::TemplateRoot) known.push_back("base");
    // A patch edits what a base or a nested template brought; elsewhere there is nothing to edit.
    if (place == Place::TemplateRoot || node.contains("template")) known.push_back("patch");
    if (node.contains("base") && node.contains("template"))
        throw BindError(where + ": \"base\" and \"template\" cannot both be given");
    RejectUnknown(node, known, where, "key");
    for (const std::string& k : known) ExpectKind(node, k, where);

    if (node.contains("components")) CheckComponents(node["components"], where);
    if (node.contains("children")) CheckChildren(node["children"], here);
    if (node.contains("patch")) CheckPatches(node["patch"], here);
}

// Named as it will be built: its own name, else the name its base or template brings.
std::string DocumentSchema::NameOf(const nlohmann::json& node) const {
    if (node.contains("name") && node["name"].is_string()) return node["name"].get<std::string>();
    // "base" is tried first. templateName_ may load that template, so checking one file can read
    // others.
    for (const char* key : {"base", "template"})
        if (node.contains(key) && node[key].is_string())
            return templateName_(node[key].get<std::string>());
    return "GameObject";
}

void DocumentSchema::CheckComponents(const nlohmann::json& list, const std::string& where) const {
    for (size_t i = 0; i < list.size(); ++i)
        CheckComponent(list[i], where + ", component " + std::to_string(i + 1));
}

void DocumentSchema::CheckComponent(const nlohmann::json& entry, const std::string& where) const {
    if (!entry.is_object())
        throw BindError(where + ": expected {\"type\": ..., \"fields\": {...}}, got " +
                        Kind(entry));
    // Adding the type makes the message read "component 2 (Light)", with the number counted from
    // 1.
    std::string named = where;
    if (entry.contains("type") && entry["type"].is_string())
        named += " (" + entry["type"].get<std::string>() + ")";
    RejectUnknown(entry, kComponentKeys, named, "key");
    // Comes after the unknown-key check, so a misspelled "tpye" is reported by name with the known
    // keys beside it, not as a missing type.
    if (!entry.contains("type")) throw BindError(named + ": needs a \"type\"");
    for (const std::string& k : kComponentKeys) ExpectKind(entry, k, named);
}

void DocumentSchema::CheckChildren(const nlohmann::json& list, const std::string& here) const {
    for (const auto& child : list) CheckObject(child, here, Place::Child);
}

void DocumentSchema::CheckPatches(const nlohmann::json& list, const std::string& here) const {
    for (size_t i = 0; i < list.size(); ++i) CheckPatch(list[i], here, i + 1);
}

void DocumentSchema::CheckPatch(const nlohmann::json& op, const std::string& here, size_t n) const {
    const std::string where = ObjectWhere(here) + ", patch " + std::to_string(n);
    if (!op.is_object())
        throw BindError(where + ": expected {\"at\": \"@/...\", ...}, got " + Kind(op));
    RejectUnknown(op, kPatchKeys, where, "operation");
    if (!op.contains("at")) throw BindError(where + ": needs \"at\": \"@/...\"");
    // Settles that "at" is a string or a non-empty list of strings, which the addChildren branch
    // below relies on.
    for (const std::string& k : kPatchKeys) ExpectKind(op, k, where);
    if ((op.contains("fields") || op.contains("enabled") || op.contains("type")) &&
        !op.contains("component"))
        throw BindError(where + ": \"fields\", \"enabled\" and \"type\" need a \"component\"");
    if (op.contains("set")) CheckValues(op["set"], where + ", set");
    if (op.contains("addComponents")) CheckComponents(op["addComponents"], where);
    if (op.contains("addChildren")) {
        // Several paths share one list of new children, and here the first path alone serves to
        // name them in messages.
        const nlohmann::json& first = op["at"].is_array() ? op["at"][0] : op["at"];
        const std::string at = first.get<std::string>();
        // With `here` "Car", "@/Body/Door" loses its first two characters and gives
        // "Car/Body/Door"; a plain "@" leaves "Car".
        CheckChildren(op["addChildren"], at.rfind("@/", 0) == 0 ? here + "/" + at.substr(2) : here);
    }
}

void DocumentSchema::CheckValues(const nlohmann::json& node, const std::string& where) const {
    // Narrower than an object's own keys: "components" or "children" inside "set" is refused as
    // unknown. CheckPatch has already made sure that `node` is an object.
    RejectUnknown(node, kValueKeys, where, "key");
    for (const std::string& k : kValueKeys) ExpectKind(node, k, where);
}

}  // namespace rh
