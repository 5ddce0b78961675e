#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/core/EngineSystem.h"
#include "platform/core/Event.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rh {

class DataFolderLock;
class Engine;

// The persistent key-value store of the game's progress: 32-bit integers, 32-bit floats and
// strings by key. Reads come from an in-memory copy; every write goes straight to SQLite (WAL,
// synchronous=FULL) and is durable before the call returns, so a crash right after a write
// loses nothing. Only a file SQLite finds damaged, or one of another layout (its rows carried
// over where they read as values), is moved aside; when the file cannot be
// written (full disk, permissions, another process holding it) the values stay in memory,
// one line is logged, and the store keeps trying so they reach the file once it can.
// Game code reaches it as `engine.System<PlayerPrefs>()`.
class PlayerPrefs : public EngineSystem {
public:
    using WarningSink = std::function<void(const std::string&)>;

    // Opens (or creates) the store at `file`; problems go to `warn` as one line each. An
    // empty path keeps everything in memory. `vfs` names the SQLite file layer to use (the
    // default one when empty).
    explicit PlayerPrefs(std::filesystem::path file, WarningSink warn = {}, std::string vfs = {});
    ~PlayerPrefs() override;
    // The store of a run: <data dir>/prefs.sqlite, the data dir from the "data-dir" setting
    // (see DataDirectory), problems written to the engine's log as warnings. The run holds
    // its data folder; when another game holds it, the run takes the next free profile
    // folder beside it ("<dir>-2", ...) and sets the "profile" setting.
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
    // True while every value is on disk and writes go there.
    bool persistent() const { return writable_ && dirty_.empty() && !eraseDirty_; }
    // Writes not on disk yet.
    size_t pending() const { return dirty_.size() + (eraseDirty_ ? 1 : 0); }
    // Tries now to reach the file and write what is pending; true when all is on disk.
    bool Retry();

    // Retries every few seconds of real time and tells, once, that progress cannot be saved.
    void EndFrame() override;
    // Called at the end of the first frame that finds the file cannot be written, so the
    // player can be shown (the platform's setup puts up a notice).
    Event<> CannotSave;

    // The folder for the game's files: `dataDirSetting` when given, else
    // $XDG_DATA_HOME/roadhop, else ~/.local/share/roadhop.
    static std::filesystem::path DataDirectory(const std::string& dataDirSetting);
    static constexpr const char* kFileName = "prefs.sqlite";
    // Longest wait for a store another process holds; a frame must never stall on it.
    static constexpr int kBusyMilliseconds = 2;
    static constexpr double kRetrySeconds = 2.0;
    static constexpr int kMaxProfiles = 9;

private:
    using Value = std::variant<int32_t, float, std::string>;
    using Values = std::unordered_map<std::string, Value>;

    // Rows of a store of another layout that still read as values, and how many rows it had.
    struct Carried {
        Values values;
        int rows = 0;
        std::string Note() const;
    };

    void Open();
    // Both return an SQLite result code and describe a failure in `problem`.
    int TryOpen(Values& found, std::string& problem);
    int LoadAll(sqlite3* db, Values& into, std::string& problem);
    // Reads the file without writing to it; false when nothing could be read.
    bool ReadOnly(Values& into);
    bool ReadThroughCopy(Values& into);
    static Carried CarryOver(sqlite3* db);
    // Carried values become pending writes of this run.
    void Carry(Values carried);
    void Adopt(Values found);
    void SetAside(const std::string& problem, const std::string& carried = {});
    void Close();
    bool Flush();
    bool WriteOne(const std::string& key, const Value& value, std::string& problem);
    void Write(const std::string& key, const Value& value);
    void Trouble(const std::string& problem);
    void Warn(const std::string& line) const;
#ifdef __EMSCRIPTEN__
    void WatchBrowserStorage();
    bool browserTroubled_ = false;
    double nextBrowserRetry_ = 0.0;
#endif

    std::filesystem::path path_;
    WarningSink warn_;
    std::string vfs_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    Values values_;
    std::set<std::string> dirty_;
    bool eraseDirty_ = false;
    // The file's values are in memory (or it had none), so pending writes may go over it.
    bool loaded_ = false;
    bool writable_ = false;
    bool troubled_ = false;
    bool noticeShown_ = false;
    double nextRetry_ = 0.0;
    std::unique_ptr<DataFolderLock> lock_;
};

}  // namespace rh
