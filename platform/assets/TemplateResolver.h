#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rh {

class AssetDatabase;

// Turns a template or scene document into a plain object tree: a "base" template with the
// document's own values and "patch" operations applied, and every {"template": path} object
// replaced by that template (with its overrides). Throws BindError naming what is wrong.
// Each component entry remembers the file it was written in ("__file"), and a field a patch
// set the file of the patch ("__fieldFiles"), so a fault is reported where it can be fixed.
class TemplateResolver {
public:
    TemplateResolver(AssetDatabase& db, std::string file) : db_(db), file_(std::move(file)) {}
    nlohmann::json ResolveTemplate(const nlohmann::json& doc);
    nlohmann::json ResolveScene(const nlohmann::json& doc);

private:
    nlohmann::json ApplyBase(const nlohmann::json& doc);
    // `parent` is the path of names above the node, as the builder names objects.
    nlohmann::json Instance(const nlohmann::json& node, const std::string& parent);
    void InlineInstances(nlohmann::json& node, const std::string& parent);
    static void Override(nlohmann::json& target, const nlohmann::json& source);
    void ApplyPatches(nlohmann::json& root, const nlohmann::json& patches,
                      const std::string& here) const;
    void ApplyPatch(nlohmann::json& root, const nlohmann::json& op) const;
    void ApplyPatchAt(nlohmann::json& root, const nlohmann::json& op,
                      const std::string& path) const;
    void StampOwn(nlohmann::json& node) const;
    void StampComponents(nlohmann::json& list) const;
    static void Merge(nlohmann::json& target, const nlohmann::json& value);
    static nlohmann::json& At(nlohmann::json& root, const std::string& path);
    nlohmann::json LoadBase(const std::string& path);
    static void CheckTree(const std::vector<const nlohmann::json*>& roots);

    AssetDatabase& db_;
    std::string file_;
    int depth_ = 0;
};

}  // namespace rh
