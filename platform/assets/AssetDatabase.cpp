/*
 * Finds, loads and caches assets by type and path, and reads the JSON documents behind templates
 * and scenes. A document passes the data limits, the parser, the schema and the resolver, in that
 * order. Loads can nest: the schema check may load another template to learn an object's name, so
 * the keys in progress are kept in a set that catches cycles. Only successful loads are cached,
 * and the caches own what callers get as raw pointers.
 */
#include "platform/assets/AssetDatabase.h"

#include <algorithm>
#include <filesystem>

#include "platform/assets/BindContext.h"
#include "platform/assets/DocumentSchema.h"
#include "platform/assets/Template.h"
#include "platform/assets/TemplateResolver.h"
#include "platform/core/DataLimits.h"
#include "platform/core/Engine.h"

namespace fs = std::filesystem;

namespace rh {

AssetDatabase::AssetDatabase(Engine& engine) : engine_(engine) {
    RegisterLoader<Template>({".json"},
                             [this](const std::string& file, const std::string& path,
                                    std::string& error) -> std::unique_ptr<Template> {
                                 nlohmann::json doc;
                                 if (!ReadDocument(file, doc, error)) return nullptr;
                                 return std::make_unique<Template>(path, std::move(doc));
                             });
}

AssetDatabase::~AssetDatabase() = default;

bool AssetDatabase::ReadDocument(const std::string& file, nlohmann::json& out, std::string& error) {
    std::string text;
    if (!DataLimits::ReadFile(file, text, error) || !DataLimits::CheckTextDepth(text, error)) {
        error = file + ": " + error;
        return false;
    }
    // With exceptions off, bad text gives a discarded value instead of a throw; only that case
    // pays for the second parse.
    nlohmann::json raw = nlohmann::json::parse(text, nullptr, false);
    if (raw.is_discarded()) {
        error = file + ": bad JSON";
        // Say where: parse again with exceptions for the position.
        try {
            nlohmann::json reparsed = nlohmann::json::parse(text);
            (void)reparsed;
        } catch (const std::exception& e) {
            error += std::string(" (") + e.what() + ")";
        }
        return false;
    }
    try {
        // The key "objects" alone decides the kind. A scene file holding {} is therefore checked
        // as a template and passes the schema; LoadSceneDocument asks for "objects" afterwards.
        const bool scene = raw.is_object() && raw.contains("objects");
        const DocumentSchema schema([this](const std::string& path) { return TemplateName(path); });
        if (scene)
            schema.CheckScene(raw);
        else
            schema.CheckTemplate(raw);
        TemplateResolver resolver(*this, file);
        out = scene ? resolver.ResolveScene(raw) : resolver.ResolveTemplate(raw);
    } catch (const std::exception& e) {
        error = file + ": " + e.what();
        return false;
    }
    return true;
}

// A base that cannot be read is named by its path; the resolver reports it.
std::string AssetDatabase::TemplateName(const std::string& path) {
    // May read a whole file, and the file of its base in turn. In a cycle the inner load gives
    // null, so the path stands in for the name and the recursion ends.
    const Template* t = Load<Template>(path);
    if (!t) return path;
    const nlohmann::json& name = t->doc().contains("name") ? t->doc()["name"] : nlohmann::json();
    return name.is_string() ? name.get<std::string>() : "GameObject";
}

// The first extension in registration order with an existing file wins; an empty string means none
// has one.
std::string AssetDatabase::FileFor(const Kind& kind, const std::string& path) const {
    for (const std::string& ext : kind.extensions) {
        std::string f = ResourcesDir() + "/" + path + ext;
        if (fs::exists(f)) return f;
    }
    return {};
}

// A failed load is not cached: the next call tries the file again and logs again. The type is part
// of the key, so one path can be held as two kinds of asset.
const void* AssetDatabase::LoadAny(std::type_index type, const std::string& path,
                                   std::string* error) {
    auto key = std::make_pair(type, path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
    std::string err;
    auto kind = kinds_.find(type);
    if (kind == kinds_.end()) {
        err = "no loader for this kind of asset";
    } else if (path.find("..") != std::string::npos) {
        err = "asset paths stay inside resources/";
    } else if (loading_.count(key)) {
        err = "a cycle: \"" + path + "\" refers back to itself";
    } else {
        // The key stays in the set while the loader runs, as the loader may come back here.
        // Template A with base B, itself based on A, meets its own key on the third load and fails
        // instead of recursing without end.
        loading_.insert(key);
        std::string file = FileFor(kind->second, path);
        if (file.empty()) {
            err = "no file for \"" + path + "\" under " + ResourcesDir();
        } else if (auto asset = kind->second.load(file, path, err)) {
            loading_.erase(key);
            // The shared pointer in the cache keeps the asset alive, so the raw pointer stays good
            // while the database lives.
            cache_[key] = asset;
            return asset.get();
        }
        loading_.erase(key);
    }
    engine_.log().Error("asset \"" + path + "\": " + err);
    if (error) *error = err;
    return nullptr;
}

std::vector<std::string> AssetDatabase::ListFolder(std::type_index type,
                                                   const std::string& folder) const {
    std::vector<std::string> out;
    auto kind = kinds_.find(type);
    fs::path dir = fs::path(ResourcesDir()) / folder;
    if (kind == kinds_.end() || !fs::is_directory(dir)) return out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::string file = entry.path().filename().string();
        for (const std::string& ext : kind->second.extensions) {
            if (file.size() > ext.size() &&
                file.compare(file.size() - ext.size(), ext.size(), ext) == 0) {
                // "car.json" in folder "props" with extension ".json" becomes "props/car": 8 - 5
                // leaves 3 characters. A file called just ".json" fails the size test above, as it
                // would have no name left.
                out.push_back(folder + "/" + file.substr(0, file.size() - ext.size()));
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::type_index, std::string>> AssetDatabase::StoredAssets() const {
    std::vector<std::pair<std::type_index, std::string>> out;
    const fs::path resources(ResourcesDir());
    if (!fs::is_directory(resources)) return out;
    for (const auto& e : fs::recursive_directory_iterator(resources)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        // No break in this loop: a file whose extension two kinds share is listed once for each.
        for (const auto& [type, kind] : kinds_) {
            if (type == std::type_index(typeid(Template)) ||
                std::find(kind.extensions.begin(), kind.extensions.end(), ext) ==
                    kind.extensions.end())
                continue;
            const fs::path rel = fs::relative(e.path(), resources);
            out.emplace_back(type, (rel.parent_path() / rel.stem()).generic_string());
        }
    }
    // Compares paths only, so two kinds sharing a path come in no fixed order.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

std::string AssetDatabase::ScenePath(int index) const {
    return root_ + "/scenes/" + std::to_string(index) + ".json";
}

const nlohmann::json* AssetDatabase::LoadSceneDocument(int index, std::string& error) {
    if (auto it = scenes_.find(index); it != scenes_.end()) return &it->second;
    nlohmann::json doc;
    if (!ReadDocument(ScenePath(index), doc, error)) return nullptr;
    if (!doc.contains("objects")) {
        error = ScenePath(index) + ": field \"objects\": a scene needs an array of objects";
        return nullptr;
    }
    // std::map does not move its elements, so pointers given out earlier survive the loading of
    // other scenes.
    return &(scenes_[index] = std::move(doc));
}

}  // namespace rh
