#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace rh {

// The one shape every stored scene and template has, checked on the document as written
// (before bases, patches and nested templates are applied). Anything it does not know is an
// error: a misspelled key would otherwise load with its part silently missing. Throws
// BindError naming the object (by its path of names) and the key.
class DocumentSchema {
public:
    static void CheckScene(const nlohmann::json& doc);
    static void CheckTemplate(const nlohmann::json& doc);

private:
    enum class Place { TemplateRoot, SceneObject, Child };
    static void CheckObject(const nlohmann::json& node, const std::string& parent, Place place);
    static void CheckComponents(const nlohmann::json& list, const std::string& where);
    static void CheckComponent(const nlohmann::json& entry, const std::string& where);
    static void CheckChildren(const nlohmann::json& list, const std::string& here);
    static void CheckPatches(const nlohmann::json& list, const std::string& here);
    static void CheckPatch(const nlohmann::json& op, const std::string& here, size_t n);
    static void CheckValues(const nlohmann::json& node, const std::string& where);
};

}  // namespace rh
