/*
 * Expands documents that refer to templates into plain object trees for SceneBuilder.
 * ResolveTemplate and ResolveScene stamp the file's own components with its name, pull in bases
 * and nested templates through LoadBase, and check the size of the finished tree. Wherever a
 * template is pulled in, the order is the same: the loaded tree, then the document's values over
 * it, then its patches, so later steps win. Marks stay in the result for the builder: "__scope" on
 * instance roots, "__file" and "__fieldFiles" on components.
 */
#include "platform/assets/TemplateResolver.h"

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/BindContext.h"
#include "platform/assets/Template.h"
#include "platform/core/DataLimits.h"

namespace rh {

namespace {
const char* kObjectKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale"};

// The path the builder gives the object: its parent's path and its own name.
std::string PathOf(const nlohmann::json& node, const std::string& parent) {
    // A name that is not a string counts as missing here, since the path only serves error
    // messages.
    const nlohmann::json* name = node.contains("name") ? &node["name"] : nullptr;
    const std::string own = name && name->is_string() ? name->get<std::string>() : "GameObject";
    return parent.empty() ? own : parent + "/" + own;
}
}  // namespace

nlohmann::json TemplateResolver::LoadBase(const std::string& path) {
    if (++depth_ > 16) throw BindError("templates nest too deep (a cycle?) at \"" + path + "\"");
    std::string error;
    // depth_ is raised only while a load is under way, so it measures nesting and not the total:
    // many templates loaded one after another pass, but a seventeenth inside sixteen open ones is
    // refused.
    const Template* t = db_.Load<Template>(path, &error);
    --depth_;
    if (!t) throw BindError("template \"" + path + "\" not loaded: " + error);
    // Returned as a copy, because callers override and patch the result while the loaded template
    // must stay as it is for its other users.
    return t->doc();
}

nlohmann::json TemplateResolver::ResolveTemplate(const nlohmann::json& doc) {
    if (!doc.is_object()) throw BindError("a template must be a JSON object");
    nlohmann::json own = doc;
    StampOwn(own);
    nlohmann::json root = ApplyBase(own);
    InlineInstances(root, "");
    // Checked after expansion, because a short file can grow into a large tree through its
    // templates.
    CheckTree({&root});
    return root;
}

nlohmann::json TemplateResolver::ResolveScene(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw BindError("field \"objects\": a scene needs an array of objects");
    nlohmann::json out = doc;
    std::vector<const nlohmann::json*> roots;
    for (auto& o : out["objects"]) {
        StampOwn(o);
        InlineInstances(o, "");
        // The pointer stays good: InlineInstances assigns into the element and does not resize
        // this array.
        roots.push_back(&o);
    }
    CheckTree(roots);
    return out;
}

// The components written in this file, before bases and nested templates bring theirs (which
// their own files stamped when they were read).
void TemplateResolver::StampOwn(nlohmann::json& node) const {
    // Values of the wrong shape are passed over here and not reported.
    if (!node.is_object()) return;
    if (node.contains("components")) StampComponents(node["components"]);
    if (node.contains("patch") && node["patch"].is_array())
        for (auto& op : node["patch"]) {
            if (!op.is_object()) continue;
            // A "set" value has the shape of an object, as ApplyPatchAt hands it to Override, so
            // the same walk stamps its components and children.
            if (op.contains("set")) StampOwn(op["set"]);
            if (op.contains("addComponents")) StampComponents(op["addComponents"]);
            if (op.contains("addChildren") && op["addChildren"].is_array())
                for (auto& c : op["addChildren"]) StampOwn(c);
        }
    if (node.contains("children") && node["children"].is_array())
        for (auto& c : node["children"]) StampOwn(c);
}

void TemplateResolver::StampComponents(nlohmann::json& list) const {
    if (!list.is_array()) return;
    // An entry that already has a stamp keeps it.
    for (auto& c : list)
        if (c.is_object() && !c.contains("__file")) c["__file"] = file_;
}

// Values of the document override the base's; its components and children are added.
nlohmann::json TemplateResolver::ApplyBase(const nlohmann::json& doc) {
    if (!doc.contains("base")) {
        nlohmann::json copy = doc;
        if (copy.contains("patch")) {
            // Copied out and erased first, because ApplyPatches changes the tree while it reads
            // the patches.
            nlohmann::json patches = copy["patch"];
            copy.erase("patch");
            ApplyPatches(copy, patches, PathOf(copy, ""));
        }
        return copy;
    }
    if (!doc["base"].is_string()) throw BindError("field \"base\": expected a template path");
    nlohmann::json root = LoadBase(doc["base"].get<std::string>());
    Override(root, doc);
    // Patches come after the override, so they can also reach children that this document itself
    // adds to the base.
    if (doc.contains("patch")) ApplyPatches(root, doc["patch"], PathOf(root, ""));
    return root;
}

// Copies only the listed keys, so "base", "template" and "patch" do not carry over into the
// result. Plain values are replaced whole, while lists are appended to: two children in the target
// and one in the source give three, even if names repeat.
void TemplateResolver::Override(nlohmann::json& target, const nlohmann::json& source) {
    for (const char* key : kObjectKeys)
        if (source.contains(key)) target[key] = source[key];
    for (const char* list : {"components", "children"}) {
        if (!source.contains(list)) continue;
        if (!source[list].is_array())
            throw BindError(std::string("field \"") + list + "\": expected an array");
        // If target has no such list, [] creates a null, which push_back turns into an array.
        for (const auto& item : source[list]) target[list].push_back(item);
    }
}

// Gives the tree that takes the place of a node with a "template" key; the node's own values,
// components and children go on top of the loaded ones.
nlohmann::json TemplateResolver::Instance(const nlohmann::json& node, const std::string& parent) {
    if (!node["template"].is_string()) throw BindError("field \"template\": expected a path");
    nlohmann::json root = LoadBase(node["template"].get<std::string>());
    Override(root, node);
    if (node.contains("patch")) ApplyPatches(root, node["patch"], PathOf(root, parent));
    root["__scope"] = true;  // references inside resolve against this root
    return root;
}

void TemplateResolver::InlineInstances(nlohmann::json& node, const std::string& parent) {
    if (!node.is_object()) throw BindError("an object entry must be a JSON object");
    // The walk goes on into the expanded tree, because children added by the node or its patches
    // may be template instances themselves.
    if (node.contains("template")) node = Instance(node, parent);
    if (!node.contains("children")) return;
    if (!node["children"].is_array()) throw BindError("field \"children\": expected an array");
    const std::string here = PathOf(node, parent);
    for (auto& c : node["children"]) InlineInstances(c, here);
}

// Without recursion: the builders recurse through children, so the depth is checked first.
void TemplateResolver::CheckTree(const std::vector<const nlohmann::json*>& roots) {
    std::vector<std::pair<const nlohmann::json*, int>> stack;
    // Roots count as level 1 and their children as level 2, so a depth equal to the limit still
    // passes.
    for (const nlohmann::json* r : roots) stack.emplace_back(r, 1);
    size_t count = 0;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // The count runs over all roots together, so a scene's limit covers the whole scene and
        // not each root.
        if (++count > DataLimits::kMaxObjects)
            throw BindError("more than " + std::to_string(DataLimits::kMaxObjects) + " objects");
        if (depth > DataLimits::kMaxObjectDepth)
            throw BindError("objects nest deeper than " +
                            std::to_string(DataLimits::kMaxObjectDepth) + " levels");
        if (!node->is_object() || !node->contains("children")) continue;
        const nlohmann::json& children = (*node)["children"];
        if (!children.is_array()) continue;
        for (const nlohmann::json& c : children) stack.emplace_back(&c, depth + 1);
    }
}

// Walks down by name, taking the first child that matches: "@/Body/Wheel" gives "Body" from
// positions 2 to 5, then "Wheel" from 7 to the end. The returned reference points into root and
// holds only until an array on its path is resized.
nlohmann::json& TemplateResolver::At(nlohmann::json& root, const std::string& path) {
    if (path == "@") return root;
    if (path.rfind("@/", 0) != 0) throw BindError("bad path \"" + path + "\" (use \"@/A/B\")");
    nlohmann::json* node = &root;
    size_t start = 2;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string seg =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        nlohmann::json* next = nullptr;
        if (node->contains("children"))
            for (auto& c : (*node)["children"])
                if (c.value("name", "") == seg) {
                    next = &c;
                    break;
                }
        if (!next) throw BindError("path \"" + path + "\": no object \"" + seg + "\"");
        node = next;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return *node;
}

void TemplateResolver::ApplyPatches(nlohmann::json& root, const nlohmann::json& patches,
                                    const std::string& here) const {
    if (!patches.is_array()) throw BindError("field \"patch\": expected an array");
    // Patches run in list order on the same tree, so the second can address a child the first one
    // added. Messages count from 1: patches[0] is "patch 1".
    for (size_t i = 0; i < patches.size(); ++i) {
        try {
            ApplyPatch(root, patches[i]);
        } catch (const BindError& e) {
            throw BindError("object \"" + here + "\", patch " + std::to_string(i + 1) + ": " +
                            e.what());
        }
    }
}

// "at" is one path or a list of them; the operation is done at each, in order.
void TemplateResolver::ApplyPatch(nlohmann::json& root, const nlohmann::json& op) const {
    if (!op.is_object() || !op.contains("at")) throw BindError("a patch needs \"at\": \"@/...\"");
    const nlohmann::json& at = op["at"];
    if (at.is_string()) return ApplyPatchAt(root, op, at.get<std::string>());
    // Without this test an empty list would let the patch pass without doing anything.
    if (!at.is_array() || at.empty())
        throw BindError("\"at\" must be a path \"@/...\" or a list of them");
    for (const auto& path : at) {
        if (!path.is_string()) throw BindError("\"at\" must list paths \"@/...\"");
        ApplyPatchAt(root, op, path.get<std::string>());
    }
}

// Objects merge key by key (a friction curve patched by its stiffness alone); anything else is
// replaced.
void TemplateResolver::Merge(nlohmann::json& target, const nlohmann::json& value) {
    if (!target.is_object() || !value.is_object()) {
        target = value;
        return;
    }
    for (auto it = value.begin(); it != value.end(); ++it) Merge(target[it.key()], it.value());
}

// One patch may hold several operations, and they run in the order written here: a component added
// by "addComponents" can be changed by "component" in the same patch. The steps before "remove"
// change only what is inside node, so the reference stays good until then.
void TemplateResolver::ApplyPatchAt(nlohmann::json& root, const nlohmann::json& op,
                                    const std::string& path) const {
    nlohmann::json& node = At(root, path);
    if (op.contains("set")) Override(node, op["set"]);
    // The braces build an object with the single key "components", so the addition goes through
    // Override's array check and append.
    if (op.contains("addComponents")) Override(node, {{"components", op["addComponents"]}});
    if (op.contains("addChildren")) Override(node, {{"children", op["addChildren"]}});
    if (op.contains("component")) {
        std::string type = op["component"].get<std::string>();
        nlohmann::json* target = nullptr;
        if (node.contains("components"))
            for (auto& c : node["components"])
                if (c.value("type", "") == type) {
                    target = &c;
                    break;
                }
        if (!target) throw BindError("no component \"" + type + "\" to patch");
        if (op.contains("fields")) {
            if (!op["fields"].is_object()) throw BindError("field \"fields\": expected an object");
            for (auto it = op["fields"].begin(); it != op["fields"].end(); ++it) {
                // Creates "fields" if the component had none. The file is recorded for each
                // top-level field, so a field merged only in part is still reported against this
                // file as a whole.
                Merge((*target)["fields"][it.key()], it.value());
                (*target)["__fieldFiles"][it.key()] = file_;
            }
        }
        if (op.contains("enabled")) (*target)["enabled"] = op["enabled"];
        // Another class with the same fields (a variant of the component) takes its place.
        if (op.contains("type")) {
            // The component was found by its old class name; patches that follow must use the new
            // one.
            if (!op["type"].is_string()) throw BindError("field \"type\": expected a class name");
            (*target)["type"] = op["type"];
        }
    }
    if (op.contains("removeComponent")) {
        std::string type = op["removeComponent"].get<std::string>();
        auto& comps = node["components"];
        // With no components the list is null, whose begin equals its end, so the search ends in
        // the error below.
        auto it = comps.begin();
        while (it != comps.end() && it->value("type", "") != type) ++it;
        if (it == comps.end()) throw BindError("no component \"" + type + "\" to remove");
        comps.erase(it);
    }
    if (op.value("remove", false)) {
        // The root sits in no "children" array, so there is nothing to erase it from.
        if (&node == &root) throw BindError("the root cannot be removed");
        // "@/Body/Wheel" gives "@/Body"; "@/Body" gives "@", which is the root.
        std::string parentPath = path.substr(0, path.rfind('/'));
        nlohmann::json& parent = At(root, parentPath.size() < 2 ? "@" : parentPath);
        auto& kids = parent["children"];
        for (auto it = kids.begin(); it != kids.end(); ++it)
            if (&*it == &node) {
                kids.erase(it);
                break;
            }
    }
}

}  // namespace rh
