#include "platform/prefs/PlayerPrefs.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <system_error>

#include "platform/core/Engine.h"

namespace rh {

namespace {

enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Runs one statement, keeping the first text column of its first row (for pragmas).
int Exec(sqlite3* db, const char* sql, std::string* firstColumn = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && firstColumn) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            *firstColumn = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A store we cannot open because someone else holds it is not damaged; never move it aside.
bool IsTransient(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
}

}  // namespace

PlayerPrefs::PlayerPrefs(std::filesystem::path file, WarningSink warn)
    : path_(std::move(file)), warn_(std::move(warn)) {
    Open();
}

PlayerPrefs::~PlayerPrefs() {
    Close();
}

std::unique_ptr<PlayerPrefs> PlayerPrefs::ForEngine(Engine& engine) {
    Log& log = engine.log();
    std::filesystem::path dir = DataDirectory(engine.settings().Get("data-dir"));
    return std::make_unique<PlayerPrefs>(dir / kFileName,
                                         [&log](const std::string& line) { log.Warning(line); });
}

std::filesystem::path PlayerPrefs::DataDirectory(const std::string& dataDirSetting) {
    if (!dataDirSetting.empty()) return dataDirSetting;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "roadhop";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "roadhop";
    return std::filesystem::path(".") / "roadhop";
}

void PlayerPrefs::Open() {
    std::string problem;
    int rc = TryOpen(problem);
    if (rc == SQLITE_OK) return;
    Close();
    values_.clear();
    if (IsTransient(rc)) {
        Warn("Preferences file " + path_.string() + " cannot be used (" + problem +
             "); this run keeps preferences in memory only");
        return;
    }
    SetAside(problem);
    rc = TryOpen(problem);
    if (rc == SQLITE_OK) return;
    Close();
    values_.clear();
    Warn("Preferences file " + path_.string() + " cannot be created (" + problem +
         "); this run keeps preferences in memory only");
}

int PlayerPrefs::TryOpen(std::string& problem) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code) {
        problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db_, 5000);
    std::string mode;
    if ((rc = Exec(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal") {
        problem = "write-ahead log unavailable (journal mode " + mode + ")";
        return SQLITE_CANTOPEN;
    }
    if ((rc = Exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    std::string check;
    if ((rc = Exec(db_, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        problem = "integrity check failed: " + check;
        return SQLITE_CORRUPT;
    }
    rc = Exec(db_,
              "CREATE TABLE IF NOT EXISTS prefs("
              "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_prepare_v2(db_,
                            "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                            "value = excluded.value",
                            -1, &upsert_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    return LoadAll(problem);
}

int PlayerPrefs::LoadAll(std::string& problem) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
        return rc;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* keyText = sqlite3_column_text(stmt, 0);
        std::string key = keyText ? reinterpret_cast<const char*>(keyText) : "";
        int kind = sqlite3_column_int(stmt, 1);
        int type = sqlite3_column_type(stmt, 2);
        if (kind == kInt && type == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            if (v >= std::numeric_limits<int32_t>::min() &&
                v <= std::numeric_limits<int32_t>::max()) {
                values_[key] = static_cast<int32_t>(v);
                continue;
            }
        } else if (kind == kFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            values_[key] = static_cast<float>(sqlite3_column_double(stmt, 2));
            continue;
        } else if (kind == kFloat && type == SQLITE_NULL) {
            // SQLite keeps NaN as NULL.
            values_[key] = std::numeric_limits<float>::quiet_NaN();
            continue;
        } else if (kind == kString && type == SQLITE_TEXT) {
            values_[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                                       sqlite3_column_bytes(stmt, 2));
            continue;
        }
        Warn("Preferences file " + path_.string() + ": entry \"" + key +
             "\" has a bad kind or value; ignored");
    }
    if (rc != SQLITE_DONE) problem = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void PlayerPrefs::SetAside(const std::string& problem) {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        Warn("Preferences file " + path_.string() + " cannot be opened (" + problem + ")");
        return;
    }
    std::filesystem::path aside = path_.string() + ".corrupt-" + Timestamp();
    for (int n = 1; std::filesystem::exists(aside, ec); ++n)
        aside = path_.string() + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
        Warn("Preferences file " + path_.string() + " is unusable (" + problem +
             ") and could not be moved aside (" + ec.message() + ")");
        return;
    }
    // The log belongs to the damaged file; a new store must not replay it.
    std::error_code ignored;
    std::filesystem::rename(path_.string() + "-wal", aside.string() + "-wal", ignored);
    std::filesystem::remove(path_.string() + "-shm", ignored);
    Warn("Preferences file " + path_.string() + " is unusable (" + problem + "); moved it to " +
         aside.string() + " and started with empty preferences");
}

void PlayerPrefs::Close() {
    if (upsert_) sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool PlayerPrefs::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

int32_t PlayerPrefs::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : 0;
}

float PlayerPrefs::GetFloat(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

std::string PlayerPrefs::GetString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return "";
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : "";
}

void PlayerPrefs::SetInt(const std::string& key, int32_t value) {
    Write(key, value);
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    Write(key, value);
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Write(key, value);
}

void PlayerPrefs::Write(const std::string& key, const Value& value) {
    values_[key] = value;
    if (!upsert_) return;
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, kInt);
        sqlite3_bind_int(upsert_, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        sqlite3_bind_int(upsert_, 2, kFloat);
        sqlite3_bind_double(upsert_, 3, *f);
    } else {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_int(upsert_, 2, kString);
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE)
        Warn("Preferences file " + path_.string() + ": could not save \"" + key + "\" (" +
             sqlite3_errstr(rc) + ")");
}

void PlayerPrefs::DeleteAll() {
    values_.clear();
    if (!db_) return;
    int rc = Exec(db_, "DELETE FROM prefs");
    if (rc != SQLITE_OK)
        Warn("Preferences file " + path_.string() + ": could not erase (" + sqlite3_errstr(rc) +
             ")");
}

void PlayerPrefs::Warn(const std::string& line) const {
    if (warn_)
        warn_(line);
    else
        std::cerr << "Warning: " << line << "\n";
}

}  // namespace rh
