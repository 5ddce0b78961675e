/*
 * Checks the game's stored assets by loading them as the engine would and gathers what went wrong.
 * CheckAll runs three passes, over scenes, templates and the remaining stored assets, which add to
 * one error list that it returns. Warnings take another path: each check notes the log's length
 * beforehand, and CollectLog then picks up the warnings added since.
 */
#include "platform/assets/AssetChecker.h"

#include <algorithm>
#include <filesystem>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace rh {

std::vector<std::string> AssetChecker::CheckAll() {
    std::vector<std::string> errors;
    // The count and the warnings belong to one run, so they are reset here and a second run does
    // not add to the first.
    checked_ = 0;
    warnings_.clear();
    CheckScenes(errors);
    CheckTemplates(errors);
    CheckOtherAssets(errors);
    return errors;
}

void AssetChecker::CheckScenes(std::vector<std::string>& errors) {
    AssetDatabase& assets = engine_.assets();
    // Scenes are numbered from 0 without gaps, and the first missing file ends the loop: with 0, 1
    // and 3 present, only 0 and 1 are checked.
    for (int i = 0; fs::exists(assets.ScenePath(i)); ++i) {
        ++checked_;
        const size_t logged = engine_.log().Lines().size();
        nlohmann::json doc;
        std::string error;
        if (!assets.ReadDocument(assets.ScenePath(i), doc, error) ||
            !SceneBuilder::Validate(engine_, doc, assets.ScenePath(i), true, error))
            errors.push_back(error);
        CollectLog(assets.ScenePath(i), logged);
    }
}

void AssetChecker::CheckTemplates(std::vector<std::string>& errors) {
    AssetDatabase& assets = engine_.assets();
    const std::string resources = assets.ResourcesDir();
    if (!fs::is_directory(resources)) return;
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(resources)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        fs::path rel = fs::relative(e.path(), resources);
        // Load takes a path relative to the resources folder, without extension and with forward
        // slashes, so "ui/panel.json" becomes "ui/panel".
        paths.push_back((rel.parent_path() / rel.stem()).generic_string());
    }
    // Directory iteration has no fixed order; sorting keeps the reports in the same order from run
    // to run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        ++checked_;
        const size_t logged = engine_.log().Lines().size();
        std::string error;
        const Template* t = assets.Load<Template>(path, &error);
        const std::string file = resources + "/" + path + ".json";
        if (!t || !SceneBuilder::Validate(engine_, t->doc(), file, false, error))
            errors.push_back(error);
        CollectLog(file, logged);
    }
}

void AssetChecker::CheckOtherAssets(std::vector<std::string>& errors) {
    AssetDatabase& assets = engine_.assets();
    for (const auto& [type, path] : assets.StoredAssets()) {
        ++checked_;
        const size_t logged = engine_.log().Lines().size();
        std::string error;
        if (!assets.Load(type, path, &error)) errors.push_back(error);
        CollectLog(path, logged);
    }
}

// A setter that refuses a value at the door warns; the check runs quiet, so it is shown here.
// (Errors are the bad files themselves, already listed.)
void AssetChecker::CollectLog(const std::string& file, size_t from) {
    const std::vector<Log::Line> lines = engine_.log().Lines();
    // If the log held 12 lines before the check, from is 12 and reading starts at the first line
    // added by it.
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].level == Log::Level::Warning)
            warnings_.push_back(file + ": warning: " + lines[i].text);
}

}  // namespace rh
