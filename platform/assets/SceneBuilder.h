#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Math.h"

namespace rh {

class Engine;
class GameObject;
class Template;
class Transform;
class Behaviour;

// Builds game objects from resolved documents: first the objects, then their components,
// then the fields (so references inside the file all resolve), then wakes them together.
class SceneBuilder {
public:
    explicit SceneBuilder(Engine& engine) : engine_(engine) {}

    // A copy of a template; with a position and rotation these are its world pose.
    // Null (and a log line naming the file and the field) when the template is bad.
    GameObject* Spawn(const Template& t, const Vector3* position, const Quaternion* rotation,
                      Transform* parent);
    // Builds the whole scene before `beforeWake` runs (the caller tears the old scene down
    // there), then wakes the new objects. A bad scene is discarded and `beforeWake` never runs.
    bool BuildScene(const nlohmann::json& doc, const std::string& file,
                    const std::function<void()>& beforeWake = {});
    // Builds and throws away; the error names the file, the object and the field.
    static bool Validate(Engine& engine, const nlohmann::json& doc, const std::string& file,
                         bool scene, std::string& error);

private:
    struct Pending {
        Behaviour* component;
        const ComponentRegistry::Entry* entry;
        const nlohmann::json* entryJson;  // the component entry, with the files it came from
        GameObject* scopeRoot;
        size_t object;            // its object's name in objectNames_
        const std::string* type;  // in entryJson
    };
    std::string Where(const Pending& p) const;
    GameObject* BuildObject(const nlohmann::json& node, Transform* parent, GameObject* scope,
                            const std::string& where);
    void ReadValues(const nlohmann::json& node, GameObject& go);
    // `named` is where `here` sits in objectNames_ once a component of the object needs it.
    void AddComponent(const nlohmann::json& c, GameObject& go, GameObject* scope,
                      const std::string& here, std::optional<size_t>& named);
    void BindAll(const std::string& file);
    void BindPending(const Pending& p, const std::string& file);
    bool Build(const nlohmann::json& doc, const std::string& file, bool scene, Transform* parent,
               std::string& error);

    Engine& engine_;
    std::vector<Pending> pending_;
    // The objects whose components wait for their fields, as errors name them.
    std::vector<std::string> objectNames_;
    std::vector<GameObject*> roots_;
    bool sceneMode_ = false;
    std::string faultFile_;  // the file that holds the fault being reported
};

}  // namespace rh
