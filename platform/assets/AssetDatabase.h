#pragma once
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

namespace rh {

class Engine;
class Template;

// Assets by path: the path under assets/resources/ without its extension. Loaded once and
// kept for the engine's life. Each asset type has a loader and its file extensions.
class AssetDatabase {
public:
    explicit AssetDatabase(Engine& engine);
    ~AssetDatabase();

    void SetRoot(const std::string& root) { root_ = root; }
    const std::string& root() const { return root_; }
    std::string ResourcesDir() const { return root_ + "/resources"; }

    template <class T>
    using Loader = std::function<std::unique_ptr<T>(const std::string& file, const std::string& path,
                                                    std::string& error)>;

    template <class T>
    void RegisterLoader(std::vector<std::string> extensions, Loader<T> loader) {
        auto& kind = kinds_[std::type_index(typeid(T))];
        kind.extensions = std::move(extensions);
        kind.load = [loader](const std::string& file, const std::string& path, std::string& error) {
            std::unique_ptr<T> asset = loader(file, path, error);
            return std::shared_ptr<void>(std::move(asset));
        };
    }

    // One asset, or null with `error` set (and a log line naming the path).
    template <class T>
    const T* Load(const std::string& path, std::string* error = nullptr) {
        return static_cast<const T*>(LoadAny(std::type_index(typeid(T)), path, error));
    }
    // Every asset of the type in a folder, in name order (the load order).
    template <class T>
    std::vector<const T*> LoadAll(const std::string& folder) {
        std::vector<const T*> out;
        for (const std::string& p : ListFolder(std::type_index(typeid(T)), folder))
            if (const T* a = Load<T>(p)) out.push_back(a);
        return out;
    }
    // Asset paths of a type in a folder, in name order.
    std::vector<std::string> List(std::type_index type, const std::string& folder) const {
        return ListFolder(type, folder);
    }
    template <class T>
    std::vector<std::string> List(const std::string& folder) const {
        return ListFolder(std::type_index(typeid(T)), folder);
    }

    // Every stored asset of each registered kind but templates, in path order: what the
    // asset checker loads one by one.
    std::vector<std::pair<std::type_index, std::string>> StoredAssets() const;
    // One asset of a kind given by its type; null with `error` set.
    const void* Load(std::type_index type, const std::string& path, std::string* error) {
        return LoadAny(type, path, error);
    }

    std::string ScenePath(int index) const;
    const nlohmann::json* LoadSceneDocument(int index, std::string& error);
    // Reads and resolves a template or scene document (bases, patches, nested templates).
    bool ReadDocument(const std::string& file, nlohmann::json& out, std::string& error);

private:
    struct Kind {
        std::vector<std::string> extensions;
        std::function<std::shared_ptr<void>(const std::string&, const std::string&, std::string&)>
            load;
    };
    const void* LoadAny(std::type_index type, const std::string& path, std::string* error);
    std::vector<std::string> ListFolder(std::type_index type, const std::string& folder) const;
    std::string FileFor(const Kind& kind, const std::string& path) const;
    // The name an object without one of its own takes from the template at `path`.
    std::string TemplateName(const std::string& path);

    Engine& engine_;
    std::string root_;
    std::map<std::type_index, Kind> kinds_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache_;
    std::map<int, nlohmann::json> scenes_;
    std::set<std::pair<std::type_index, std::string>> loading_;
};

}  // namespace rh
