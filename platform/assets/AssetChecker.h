#pragma once
#include <string>
#include <vector>

namespace rh {

class Engine;

// Reads, resolves and builds (then throws away) every stored scene and template of the
// engine's asset folder, and loads every other stored asset (materials, particle presets,
// sounds), so a bad file is found before a player meets it.
class AssetChecker {
public:
    explicit AssetChecker(Engine& engine) : engine_(engine) {}

    // One line per bad file, naming the file, the object and the field.
    std::vector<std::string> CheckAll();
    int filesChecked() const { return checked_; }
    // The warnings the engine logged while a file was read, each after the file.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    void CollectLog(const std::string& file, size_t from);
    void CheckScenes(std::vector<std::string>& errors);
    void CheckTemplates(std::vector<std::string>& errors);
    void CheckOtherAssets(std::vector<std::string>& errors);

    Engine& engine_;
    int checked_ = 0;
    std::vector<std::string> warnings_;
};

}  // namespace rh
