#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/core/EngineSystem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rh {

class Engine;

// The persistent key-value store of the game's progress: 32-bit integers, 32-bit floats and
// strings by key. Reads come from an in-memory copy; every write goes straight to SQLite (WAL,
// synchronous=FULL) and is durable before the call returns, so a crash right after a write
// loses nothing. A damaged file is reported, moved aside and replaced by an empty store.
// Game code reaches it as `engine.System<PlayerPrefs>()`.
class PlayerPrefs : public EngineSystem {
public:
    using WarningSink = std::function<void(const std::string&)>;

    // Opens (or creates) the store at `file`; problems go to `warn` as one line each.
    explicit PlayerPrefs(std::filesystem::path file, WarningSink warn = {});
    ~PlayerPrefs() override;
    // The store of a run: <data dir>/prefs.sqlite, the data dir from the "data-dir" setting
    // (see DataDirectory), problems written to the engine's log as warnings.
    static std::unique_ptr<PlayerPrefs> ForEngine(Engine& engine);
    PlayerPrefs(const PlayerPrefs&) = delete;
    PlayerPrefs& operator=(const PlayerPrefs&) = delete;

    bool HasKey(const std::string& key) const;
    // A missing key, or one holding another kind, reads 0, 0.0f or "".
    int32_t GetInt(const std::string& key) const;
    float GetFloat(const std::string& key) const;
    std::string GetString(const std::string& key) const;

    void SetInt(const std::string& key, int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // Erases every key, the game's and anyone else's.
    void DeleteAll();

    const std::filesystem::path& path() const { return path_; }
    // False when even a fresh file could not be made; the store then lives in memory only.
    bool persistent() const { return db_ != nullptr; }

    // The folder for the game's files: `dataDirSetting` when given, else
    // $XDG_DATA_HOME/roadhop, else ~/.local/share/roadhop.
    static std::filesystem::path DataDirectory(const std::string& dataDirSetting);
    static constexpr const char* kFileName = "prefs.sqlite";

private:
    using Value = std::variant<int32_t, float, std::string>;

    void Open();
    // Both return an SQLite result code and describe a failure in `problem`.
    int TryOpen(std::string& problem);
    int LoadAll(std::string& problem);
    void SetAside(const std::string& problem);
    void Close();
    void Write(const std::string& key, const Value& value);
    void Warn(const std::string& line) const;

    std::filesystem::path path_;
    WarningSink warn_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::unordered_map<std::string, Value> values_;
};

}  // namespace rh
