/*
 * Turns resolved JSON into live objects in two passes. BuildObject walks the tree, creating each
 * object with its own values and components, and queues in pending_ the components that carry
 * fields. BindAll then reads the queued fields, once the objects that references can name exist.
 * Build runs both passes and turns exceptions into an error string; Spawn, BuildScene and Validate
 * run it inside a ConstructionBatch. The queue holds pointers into the document, which must
 * therefore stay alive and unchanged until Build returns.
 */
#include "platform/assets/SceneBuilder.h"

#include "platform/assets/BindContext.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/FieldCodec.h"
#include "platform/assets/Template.h"
#include "platform/core/ConstructionBatch.h"
#include "platform/core/Engine.h"

namespace rh {

std::string JsonTypeName(const nlohmann::json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    // is_number() is true for integers too, so the integer test has to come first.
    if (j.is_number_integer()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

// Takes exactly n numbers. Elements are written as they are checked, so a bad third element leaves
// the first two already changed in out.
void ReadFloats(const nlohmann::json& j, float* out, int n) {
    if (!j.is_array() || static_cast<int>(j.size()) != n)
        throw BindError("expected an array of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) throw BindError("expected an array of numbers");
        out[i] = j[i].get<float>();
    }
}

// Reads a colour string, or an array of three or four numbers; where the fourth value is left out
// it becomes 1. "#ff8000" gives 255/255 = 1, 128/255 = about 0.502, 0 and the default alpha 1.
void FieldCodec<Vector4>::Read(const nlohmann::json& j, BindContext&, Vector4& v) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            throw BindError("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        float c[4] = {0, 0, 0, 1};
        // i steps over pairs of digits and i + 1 skips the '#': seven characters give i = 0, 2, 4
        // and nine give a further 6, which fills c[3].
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            char* end = nullptr;
            std::string byte = s.substr(i + 1, 2);
            long value = std::strtol(byte.c_str(), &end, 16);
            if (*end) throw BindError("bad colour digits in \"" + s + "\"");
            c[i / 2] = static_cast<float>(value) / 255.0f;
        }
        v = {c[0], c[1], c[2], c[3]};
        return;
    }
    if (j.is_array() && j.size() == 3) {
        // Writes through &v.x, so it depends on Vector4 keeping x, y, z and w as adjacent floats
        // in that order.
        ReadFloats(j, &v.x, 3);
        v.w = 1.0f;
        return;
    }
    ReadFloats(j, &v.x, 4);
}

// Finds the object a reference names, or throws; it never returns null. With a scope root the path
// is looked up below that root, otherwise its first part picks a scene root: "@/Car/Wheel" looks
// for "Wheel" under a root named "Car".
GameObject* BindContext::ResolveObject(const std::string& ref) const {
    if (ref.empty() || ref[0] != '@')
        throw BindError("reference \"" + ref + "\" must start with @");
    if (ref == "@") {
        if (!scopeRoot) throw BindError("\"@\" names no object in a scene file");
        return scopeRoot;
    }
    if (ref.rfind("@/", 0) != 0) throw BindError("reference \"" + ref + "\" must be \"@/A/B\"");
    std::string path = ref.substr(2);
    if (scopeRoot) {
        Transform* t = scopeRoot->transform().Find(path);
        if (!t) throw BindError("dangling reference \"" + ref + "\"");
        return &t->gameObject();
    }
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    if (sceneRoots)
        for (GameObject* r : *sceneRoots) {
            // Roots may share a name. A longer path that fails under one of them is tried under
            // the next, while a bare root name takes the first match.
            if (r->name != head) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
        }
    throw BindError("dangling reference \"" + ref + "\"");
}

// Sets the local pose from the keys that are present and leaves the rest of it alone. key moves on
// before each read because ReadValues puts it in the message when a read throws.
static void ReadPose(const nlohmann::json& node, Transform& t, const char*& key) {
    BindContext none;
    if (node.contains("position")) {
        Vector3 p;
        FieldCodec<Vector3>::Read(node["position"], none, p);
        t.SetLocalPosition(p);
    }
    key = "rotation";
    if (node.contains("rotation")) {
        Quaternion q;
        FieldCodec<Quaternion>::Read(node["rotation"], none, q);
        t.SetLocalRotation(q);
    }
    key = "scale";
    if (node.contains("scale")) {
        Vector3 s;
        FieldCodec<Vector3>::Read(node["scale"], none, s);
        t.SetLocalScale(s);
    }
}

// Builds one object and, depth first, everything below it. where is the parent's path and serves
// only to name objects in errors.
GameObject* SceneBuilder::BuildObject(const nlohmann::json& node, Transform* parent,
                                      GameObject* scope, const std::string& where) {
    if (!node.is_object()) throw BindError(where + ": an object entry must be a JSON object");
    BindContext none;
    std::string name = "GameObject";
    if (node.contains("name")) FieldCodec<std::string>::Read(node["name"], none, name);
    const std::string path = where.empty() ? name : where + "/" + name;
    const std::string here = "object \"" + path + "\"";
    GameObject* go = engine_.CreateGameObject(name);
    if (parent)
        go->transform().SetParent(parent, false);
    else
        roots_.push_back(go);
    try {
        ReadValues(node, *go);
    } catch (const BindError& e) {
        // Each level puts its own context in front, so the text grows to: object "Car/Wheel",
        // field "layer": must be 0 to 31.
        throw BindError(here + ", " + e.what());
    }
    // Settled before components are added, since they record the scope for their references. A
    // marked node starts a new scope, and so does a template's root; otherwise the parent's scope
    // passes down. In a scene it stays null until a marked node is met.
    if (node.value("__scope", false) || (!scope && !sceneMode_)) scope = go;
    if (node.contains("components")) {
        if (!node["components"].is_array())
            throw BindError(here + ", field \"components\": expected an array");
        std::optional<size_t> named;
        for (const auto& c : node["components"]) AddComponent(c, *go, scope, here, named);
    }
    if (node.contains("children")) {
        if (!node["children"].is_array())
            throw BindError(here + ", field \"children\": expected an array");
        for (const auto& child : node["children"])
            BuildObject(child, &go->transform(), scope, path);
    }
    return go;
}

// key names the value being read at each moment, so the single catch below can report the right
// field.
void SceneBuilder::ReadValues(const nlohmann::json& node, GameObject& go) {
    BindContext none;
    const char* key = "tag";
    try {
        if (node.contains("tag")) FieldCodec<std::string>::Read(node["tag"], none, go.tag);
        key = "layer";
        if (node.contains("layer")) {
            int layer = 0;
            FieldCodec<int>::Read(node["layer"], none, layer);
            if (layer < 0 || layer > 31) throw BindError("must be 0 to 31");
            go.SetLayer(layer);
        }
        key = "position";
        ReadPose(node, go.transform(), key);
        key = "active";
        if (node.contains("active")) {
            bool active = true;
            FieldCodec<bool>::Read(node["active"], none, active);
            go.SetActive(active);
        }
    } catch (const BindError& e) {
        throw BindError(std::string("field \"") + key + "\": " + e.what());
    }
}

void SceneBuilder::AddComponent(const nlohmann::json& c, GameObject& go, GameObject* scope,
                                const std::string& here, std::optional<size_t>& named) {
    // For an entry that is not an object, type only gets a placeholder; the test below checks
    // is_object() first, so the placeholder is never dereferenced.
    const auto type = c.is_object() ? c.find("type") : c.end();
    if (!c.is_object() || type == c.end() || !type->is_string())
        throw BindError(here + ": a component entry needs a \"type\" naming its class");
    // A reference into the document and not a copy, because pending_ keeps its address after this
    // call returns.
    const std::string& name = type->get_ref<const std::string&>();
    const ComponentRegistry::Entry* entry = engine_.registry().Find(name);
    if (!entry) throw BindError(here + ": unknown component \"" + name + "\"");
    Behaviour* comp = go.AddComponent(entry->make());
    // Only a literal false acts here; a missing or non-boolean "enabled" leaves the component as
    // it was created.
    if (auto enabled = c.find("enabled");
        enabled != c.end() && enabled->is_boolean() && !enabled->get<bool>())
        comp->SetEnabled(false);
    if (!c.contains("fields")) return;
    // The object's name is stored once, at its first component with fields, and shared by its
    // others. An index is kept because push_back may move the strings.
    if (!named) {
        named = objectNames_.size();
        objectNames_.push_back(here);
    }
    pending_.push_back({comp, entry, &c, scope, *named, &name});
}

std::string SceneBuilder::Where(const Pending& p) const {
    return objectNames_[p.object] + ", component \"" + *p.type + "\"";
}

void SceneBuilder::BindAll(const std::string& file) {
    // Queue order is document order: an object's components come before those of its children.
    for (const Pending& p : pending_) BindPending(p, file);
}

// A field is reported against the file that set it last: a patch's, else the component's.
// The names are looked up only for a fault: a road binds hundreds of thousands of fields.
void SceneBuilder::BindPending(const Pending& p, const std::string& file) {
    const nlohmann::json& entryJson = *p.entryJson;
    const std::string* written = &file;
    // TemplateResolver stamps "__file" on components; an entry without it is reported against the
    // file being built.
    if (auto f = entryJson.find("__file"); f != entryJson.end() && f->is_string())
        written = &f->get_ref<const std::string&>();
    const nlohmann::json& fields = entryJson["fields"];
    if (!fields.is_object()) {
        // Build puts faultFile_ in front of the message, so it has to be set before the throw.
        faultFile_ = *written;
        throw BindError(Where(p) + ", \"fields\": expected an object");
    }
    const auto patches = entryJson.find("__fieldFiles");
    const bool patched = patches != entryJson.end() && patches->is_object();
    auto fileOf = [&](const std::string& field) {
        if (patched)
            if (auto f = patches->find(field); f != patches->end() && f->is_string())
                return f->get<std::string>();
        return *written;
    };
    BindContext ctx;
    ctx.engine = &engine_;
    ctx.scopeRoot = p.scopeRoot;
    ctx.sceneRoots = &roots_;
    ctx.file = *written;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // A patched component can mix fields from several files, so the context's file is set
        // again for each field. Unpatched ones skip that lookup and string copy.
        if (patched) ctx.file = fileOf(it.key());
        try {
            p.entry->BindField(*p.component, it.key(), it.value(), ctx);
        } catch (const BindError& e) {
            faultFile_ = fileOf(it.key());
            throw BindError(Where(p) + ", " + e.what());
        } catch (...) {
            // Other exceptions pass on unchanged, but the file is recorded first so that Build can
            // still name it.
            faultFile_ = fileOf(it.key());
            throw;
        }
    }
}

bool SceneBuilder::Build(const nlohmann::json& doc, const std::string& file, bool scene,
                         Transform* parent, std::string& error) {
    // Clears what an earlier build left, so one builder can be used again. Afterwards roots_ stays
    // filled for the caller to use or discard.
    pending_.clear();
    objectNames_.clear();
    roots_.clear();
    sceneMode_ = scene;
    faultFile_.clear();
    try {
        if (scene) {
            if (!doc.contains("objects") || !doc["objects"].is_array())
                throw BindError("a scene needs an array of \"objects\"");
            for (const auto& o : doc["objects"]) BuildObject(o, nullptr, nullptr, "");
        } else {
            GameObject* root = BuildObject(doc, parent, nullptr, "");
            // Without a parent BuildObject has already listed the root. Adding it only in this
            // case lets Spawn take roots_.front() either way, with no duplicate.
            if (parent) roots_.push_back(root);
        }
        BindAll(file);
        return true;
    } catch (const std::exception& e) {
        // Catches more than BindError because the JSON library throws its own types, for instance
        // when "__scope" holds a string where a boolean is read.
        error = (faultFile_.empty() ? file : faultFile_) + ": " + e.what();
        return false;
    }
}

static void DiscardAll(Engine& engine, std::vector<GameObject*>& roots) {
    for (GameObject* r : roots) engine.DestroyImmediate(r);
    roots.clear();
}

GameObject* SceneBuilder::Spawn(const Template& t, const Vector3* position,
                                const Quaternion* rotation, Transform* parent) {
    std::string error;
    {
        ConstructionBatch batch(engine_);
        std::string file = engine_.assets().ResourcesDir() + "/" + t.path() + ".json";
        if (Build(t.doc(), file, false, parent, error)) {
            GameObject* root = roots_.front();
            // Applied after the build, so a given position or rotation replaces the one from the
            // document; the scale stays as the document set it.
            if (position) root->transform().SetPosition(*position);
            if (rotation) root->transform().SetRotation(*rotation);
            return root;
        }
        DiscardAll(engine_, roots_);
    }
    engine_.log().Error(error);
    return nullptr;
}

bool SceneBuilder::BuildScene(const nlohmann::json& doc, const std::string& file,
                              const std::function<void()>& beforeWake) {
    std::string error;
    {
        ConstructionBatch batch(engine_);
        if (Build(doc, file, true, nullptr, error)) {
            // Runs only after a full build, and before the batch closes at the end of this block.
            if (beforeWake) beforeWake();
            return true;
        }
        DiscardAll(engine_, roots_);
    }
    engine_.log().Error(error);
    return false;
}

// Goes through the same Build as real use, field binding included, then destroys the result
// whether it passed or not. Its own builder keeps its roots apart from any other build.
bool SceneBuilder::Validate(Engine& engine, const nlohmann::json& doc, const std::string& file,
                            bool scene, std::string& error) {
    SceneBuilder b(engine);
    ConstructionBatch batch(engine);
    const bool ok = b.Build(doc, file, scene, nullptr, error);
    DiscardAll(engine, b.roots_);
    return ok;
}

}  // namespace rh
