#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace rh {

// The one shape every stored scene and template has, checked on the document as written
// (before bases, patches and nested templates are applied). Anything it does not know is an
// error: a misspelled key would otherwise load with its part silently missing. Throws
// BindError naming the object (by its path of names) and the key.
class DocumentSchema {
public:
    // The name the template at a path gives an object that has none of its own.
    using TemplateName = std::function<std::string(const std::string& path)>;

    // An object without a name of its own is called what the scene builder will call it: the
    // name its base or template brings.
    explicit DocumentSchema(TemplateName templateName) : templateName_(std::move(templateName)) {}

    void CheckScene(const nlohmann::json& doc) const;
    void CheckTemplate(const nlohmann::json& doc) const;

private:
    enum class Place { TemplateRoot, SceneObject, Child };
    void CheckObject(const nlohmann::json& node, const std::string& parent, Place place) const;
    std::string NameOf(const nlohmann::json& node) const;
    void CheckComponents(const nlohmann::json& list, const std::string& where) const;
    void CheckComponent(const nlohmann::json& entry, const std::string& where) const;
    void CheckChildren(const nlohmann::json& list, const std::string& here) const;
    void CheckPatches(const nlohmann::json& list, const std::string& here) const;
    void CheckPatch(const nlohmann::json& op, const std::string& here, size_t n) const;
    void CheckValues(const nlohmann::json& node, const std::string& where) const;

    TemplateName templateName_;
};

}  // namespace rh
