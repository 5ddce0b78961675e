#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Math.h"

namespace rh {

class AssetDatabase;
class ComponentRegistry;
class Engine;
class GameObject;
class Template;
class Transform;

// What the engine asks of its stored content: the asset database, the component classes the
// files name, and objects built from a template or a whole scene file. The asset folder,
// above the core, implements it and the engine holds it through this.
class EngineContent {
public:
    enum class SceneBuild { Built, Unreadable, Rejected };

    virtual ~EngineContent() = default;
    virtual AssetDatabase& assets() = 0;
    virtual ComponentRegistry& registry() = 0;
    // A copy of a template; with a position and rotation these are its world pose. Null when
    // the template is bad (logged).
    virtual GameObject* Spawn(const Template& t, const Vector3* position,
                              const Quaternion* rotation, Transform* parent) = 0;
    // Builds scene `index` whole, then runs `replaceCurrent` before its objects wake.
    // Unreadable: the file could not be read (`error` says why); Rejected: a bad scene,
    // discarded (logged), and `replaceCurrent` never ran.
    virtual SceneBuild BuildScene(int index, const std::function<void()>& replaceCurrent,
                                  std::string& error) = 0;
};

// Makes an engine's content once its settings are in place.
using ContentMaker = std::unique_ptr<EngineContent> (*)(Engine& engine);

}  // namespace rh
