#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rh {

class AssetDatabase;

// Turns a template or scene document into a plain object tree: a "base" template with the
// document's own values and "patch" operations applied, and every {"template": path} object
// replaced by that template (with its overrides). Throws BindError naming what is wrong.
class TemplateResolver {
public:
    explicit TemplateResolver(AssetDatabase& db) : db_(db) {}
    nlohmann::json ResolveTemplate(const nlohmann::json& doc);
    nlohmann::json ResolveScene(const nlohmann::json& doc);

private:
    nlohmann::json ApplyBase(const nlohmann::json& doc);
    nlohmann::json Instance(const nlohmann::json& node);
    void InlineInstances(nlohmann::json& node);
    static void Override(nlohmann::json& target, const nlohmann::json& source);
    static void ApplyPatches(nlohmann::json& root, const nlohmann::json& patches);
    static void ApplyPatch(nlohmann::json& root, const nlohmann::json& op);
    static void ApplyPatchAt(nlohmann::json& root, const nlohmann::json& op,
                             const std::string& path);
    static void Merge(nlohmann::json& target, const nlohmann::json& value);
    static nlohmann::json& At(nlohmann::json& root, const std::string& path);
    nlohmann::json LoadBase(const std::string& path);
    static void CheckTree(const std::vector<const nlohmann::json*>& roots);

    AssetDatabase& db_;
    int depth_ = 0;
};

}  // namespace rh
