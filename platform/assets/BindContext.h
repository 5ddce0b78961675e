#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rh {

class Engine;
class GameObject;

// Thrown by a field reader; the loader adds the file and the field to the message.
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a field reader may use: the engine (for assets) and the object references of the file.
struct BindContext {
    Engine* engine = nullptr;
    std::string file;
    // Resolves "@", "@/A/B" against the object's scope; throws BindError when dangling.
    GameObject* scopeRoot = nullptr;                 // a template's root (or an inlined one's)
    const std::vector<GameObject*>* sceneRoots = nullptr;  // the top objects of a scene file
    GameObject* ResolveObject(const std::string& ref) const;
};

}  // namespace rh
