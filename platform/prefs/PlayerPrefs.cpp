/*
 * Keeps typed values in a map and mirrors them into one SQLite table. Opening goes through
 * `TryOpen`, whose result code decides whether the values read are adopted, the file is moved
 * aside and replaced, or it stays put and is read without writing. A write changes the map, marks
 * its key in `dirty_` and calls `Flush`; a failed commit leaves the marks, and `EndFrame` comes
 * back through `Retry`. `writable_` means the connection is fully set up, `loaded_` decides who
 * wins when saved and pending values meet in `Adopt`, and `troubled_` limits the log to one line
 * per spell of trouble.
 */
#include "platform/prefs/PlayerPrefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <system_error>

#include "platform/core/Engine.h"
#include "platform/prefs/DataFolderLock.h"

#ifdef __EMSCRIPTEN__
#include "platform/prefs/BrowserStorage.h"
#endif

namespace rh {

namespace {

// These numbers are stored in the "kind" column, so changing one would make existing rows read as
// another kind or be ignored.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

// Local time as eight digits, a dash and six digits: 15 characters and the terminator, well inside
// the buffer. It resolves to one second, so two calls can give the same text; `SetAside` adds a
// counter for that.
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
    // Stepping on past the first row lets the statement run to its end, where SQLITE_DONE becomes
    // SQLITE_OK for the callers. A NULL column is kept as an empty string, and with no rows
    // `firstColumn` is left as it was.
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

// Only what SQLite itself finds damaged is set aside; a full disk, a permission or a lock
// says nothing about the file's contents.
bool IsDamaged(int rc) {
    // Extended result codes carry the primary one in their low byte: 267 (a corrupt virtual table)
    // & 0xff is 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Percent-encodes a path for a "file:" URI, where a bare '?' or '#' would end the path and a '%'
// would start an escape. The bytes are taken as unsigned because a negative char is not valid for
// `isalnum` and would give a negative index into `hex`.
std::string UriPath(const std::filesystem::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // A space is 0x20: the high half gives '2', the low half '0', so it becomes "%20". A
            // UTF-8 letter is encoded byte by byte.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// What keeps SQLite from being handed `path`: a FIFO would stall the first read, a device or
// folder is no store. Empty when it is a regular file or not there yet.
std::string NotRegular(const std::filesystem::path& path) {
    // `status` follows symbolic links, so a link to a regular file passes. A failed query also
    // returns empty, which leaves it to the open that follows to report the reason.
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return "";
    const char* what = std::filesystem::is_fifo(status)        ? "a FIFO"
                       : std::filesystem::is_directory(status) ? "a folder"
                       : std::filesystem::is_socket(status)    ? "a socket"
                                                               : "a device";
    return std::string("not a regular file but ") + what;
}

// The layout this build writes: prefs(key TEXT PRIMARY KEY, kind INTEGER, value). Anything
// else (another program's table, an older layout) says so.
std::string SchemaProblem(sqlite3* db) {
    std::string type;
    Exec(db, "SELECT type FROM sqlite_master WHERE name = 'prefs'", &type);
    if (type.empty()) return "";  // a new store: the table is made next
    if (type != "table") return "its \"prefs\" is a " + type + ", not a table";
    sqlite3_stmt* stmt = nullptr;
    // `pk` is the column's position in the primary key, counted from 1, and 0 for a column outside
    // it.
    if (sqlite3_prepare_v2(db, "SELECT name, pk FROM pragma_table_info('prefs')", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return "its table layout cannot be read";
    std::string columns;
    bool keyIsPrimary = false;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(stmt, 0);
        std::string column = name ? reinterpret_cast<const char*>(name) : "";
        if (column == "key" && sqlite3_column_int(stmt, 1) == 1) keyIsPrimary = true;
        columns += (columns.empty() ? "" : ", ") + column;
    }
    sqlite3_finalize(stmt);
    // The comparison includes the column order. A table made as (key, value) yields "key, value"
    // and is reported, which leads `Open` to carry its rows over.
    if (columns == "key, kind, value" && keyIsPrimary) return "";
    return "its \"prefs\" table has the columns (" + columns + ")" +
           (keyIsPrimary ? "" : " without \"key\" as its primary key") +
           " where (key, kind, value) were expected";
}

}  // namespace

PlayerPrefs::PlayerPrefs(std::filesystem::path file, WarningSink warn, std::string vfs)
    : path_(std::move(file)), warn_(std::move(warn)), vfs_(std::move(vfs)) {
    // Memory-only mode. `troubled_` is set directly rather than through `Trouble`, so no line
    // about a file is logged, yet the first `EndFrame` still raises `CannotSave`.
    if (path_.empty()) {
        loaded_ = true;
        troubled_ = true;
        return;
    }
    Open();
}

PlayerPrefs::~PlayerPrefs() {
    // The last chance for pending writes. `lock_` is a member and is destroyed after this body, so
    // the database is closed before the folder is given up to another game.
    if (!path_.empty() && pending() > 0 && !Retry())
        Warn("Preferences file " + path_.string() + ": " + std::to_string(pending()) +
             " changes could not be saved before the game ended");
    Close();
}

std::unique_ptr<PlayerPrefs> PlayerPrefs::ForEngine(Engine& engine) {
    Log& log = engine.log();
    // The sink holds the log by reference and is stored in the returned object, so the engine's
    // log has to outlive it.
    auto sink = [&log](const std::string& line) { log.Warning(line); };
    const std::filesystem::path dir = DataDirectory(engine.settings().Get("data-dir"));
    std::filesystem::path folder = dir;
    auto lock = std::make_unique<DataFolderLock>(folder);
    // Only a folder in use by another game moves the search on: "roadhop", then "roadhop-2" up to
    // "roadhop-9". A folder that cannot be locked for another reason ends the loop and is used
    // without a lock, after the warning below.
    for (int profile = 2; lock->busy() && profile <= kMaxProfiles; ++profile) {
        folder = dir.string() + "-" + std::to_string(profile);
        lock = std::make_unique<DataFolderLock>(folder);
        if (lock->held()) {
            log.Warning("Data folder " + dir.string() + " is in use by another game; this game " +
                        "uses profile " + std::to_string(profile) + " in " + folder.string());
            engine.settings().Set("profile", std::to_string(profile));
        }
    }
    if (lock->busy()) {
        log.Warning("Data folder " + dir.string() + " and its profiles are all in use by " +
                    "other games; this run keeps preferences in memory only");
        return std::make_unique<PlayerPrefs>(std::filesystem::path(), sink);
    }
    if (!lock->held())
        log.Warning("Data folder " + dir.string() + " cannot be locked (" + lock->problem() + ")");
    auto prefs = std::make_unique<PlayerPrefs>(folder / kFileName, sink);
    prefs->lock_ = std::move(lock);
    return prefs;
}

std::filesystem::path PlayerPrefs::DataDirectory(const std::string& dataDirSetting) {
    if (!dataDirSetting.empty()) return dataDirSetting;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, since the folder would then depend on where the
    // game was started.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "roadhop";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "roadhop";
    return std::filesystem::path(".") / "roadhop";
}

// Runs once, from the constructor, and ends in one of three ways: the values are adopted, the file
// is set aside and a new store is tried, or the file is left alone and its values are read for
// this run.
void PlayerPrefs::Open() {
    std::error_code ec;
    // SQLite takes a file of 0 bytes for a new database and opens it without complaint, so lost
    // progress would otherwise go unmentioned.
    if (NotRegular(path_).empty() && std::filesystem::exists(path_, ec) &&
        std::filesystem::file_size(path_, ec) == 0 && !ec)
        Warn("Preferences file " + path_.string() + " is empty (0 bytes): it holds no saved " +
             "progress; starting with empty preferences");
    Values found;
    std::string problem;
    int rc = TryOpen(found, problem);
    if (rc == SQLITE_OK) {
        Adopt(std::move(found));
        return;
    }
    Carried carried;
    const bool wrongSchema = rc == SQLITE_SCHEMA;
    // The rows are read through the connection `TryOpen` left open, so this comes before `Close`.
    // The file is renamed after the close.
    if (wrongSchema) carried = CarryOver(db_);
    Close();
    if (IsDamaged(rc) || wrongSchema) {
        SetAside(problem, wrongSchema ? carried.Note() : "");
        found.clear();
        rc = TryOpen(found, problem);
        if (rc == SQLITE_OK) {
            Adopt(std::move(found));
            Carry(std::move(carried.values));
            return;
        }
        Close();
        // With the connection closed, the `Flush` inside `Carry` writes nothing and the carried
        // values stay pending. Since `loaded_` is then true, a later `Adopt` lets them stand over
        // whatever the file holds.
        Carry(std::move(carried.values));
        loaded_ = true;  // nothing worth keeping is left in the way
        Trouble(problem);
        return;
    }
    // The file stays as it is; what it holds is read so the run starts from it.
    found.clear();
    // When even reading fails, `loaded_` stays false. Values set during the run then give way to
    // the saved ones if a later `Retry` gets the file open.
    loaded_ = ReadOnly(found);
    values_ = std::move(found);
    Trouble(loaded_ ? problem : problem + "; its saved values cannot be read either");
}

// Sets up the connection in a fixed order: open, journal, integrity, layout, table, statement,
// values. On failure `db_` and `upsert_` may be left set, so callers must call `Close` before
// trying again; until then the handle still serves `CarryOver`.
int PlayerPrefs::TryOpen(Values& found, std::string& problem) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    if (!NotRegular(path_).empty()) {
        problem = NotRegular(path_);
        return SQLITE_CANTOPEN;
    }
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             vfs_.empty() ? nullptr : vfs_.c_str());
    // The message comes from the connection and has to be fetched before it is closed. SQLITE_OK
    // is turned into SQLITE_ERROR so that a failure cannot be returned as success.
    auto fail = [&](int code) {
        problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    // SQLite may open a file read-only when write access is denied and still report success.
    // Without this check the problem would surface at a later step.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        problem = "the file is read-only";
        return SQLITE_READONLY;
    }
    std::string mode;
    if ((rc = Exec(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal") {
        problem = "write-ahead log unavailable (journal mode " + mode + ")";
        return SQLITE_CANTOPEN;
    }
    if ((rc = Exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    // A damaged file is reported in rows, with a result code of success. A sound one gives the
    // single row "ok"; otherwise the first row becomes the problem text.
    std::string check;
    if ((rc = Exec(db_, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        problem = "integrity check failed: " + check;
        return SQLITE_CORRUPT;
    }
    // This has to precede the CREATE below: IF NOT EXISTS accepts a table called "prefs" whatever
    // its columns are.
    if (!(problem = SchemaProblem(db_)).empty()) return SQLITE_SCHEMA;
    rc = Exec(db_,
              "CREATE TABLE IF NOT EXISTS prefs("
              "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
    if (rc != SQLITE_OK) return fail(rc);
    // Prepared once and reused by `WriteOne` until `Close`. The conflict clause turns an insert of
    // an existing key into an update of its row.
    rc = sqlite3_prepare_v2(db_,
                            "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                            "value = excluded.value",
                            -1, &upsert_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = LoadAll(db_, found, problem);
    // Set last, so `Flush` cannot write over a file whose values have not been read.
    if (rc == SQLITE_OK) writable_ = true;
    return rc;
}

// Takes a row when its "kind" and the stored type agree, and skips others with a warning, so one
// bad entry does not cost the rest. On an error midway `into` may hold part of the rows; callers
// must go by the result code.
int PlayerPrefs::LoadAll(sqlite3* db, Values& into, std::string& problem) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        problem = sqlite3_errmsg(db);
        return rc;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* keyText = sqlite3_column_text(stmt, 0);
        std::string key = keyText ? reinterpret_cast<const char*>(keyText) : "";
        int kind = sqlite3_column_int(stmt, 1);
        int type = sqlite3_column_type(stmt, 2);
        if (kind == kInt && type == SQLITE_INTEGER) {
            // SQLite integers have 64 bits. A stored 3000000000 exceeds 2147483647, so it falls
            // through to the warning instead of being cut down to another number.
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            if (v >= std::numeric_limits<int32_t>::min() &&
                v <= std::numeric_limits<int32_t>::max()) {
                into[key] = static_cast<int32_t>(v);
                continue;
            }
        } else if (kind == kFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            into[key] = static_cast<float>(sqlite3_column_double(stmt, 2));
            continue;
        } else if (kind == kFloat && type == SQLITE_NULL) {
            // SQLite keeps NaN as NULL.
            into[key] = std::numeric_limits<float>::quiet_NaN();
            continue;
        } else if (kind == kString && type == SQLITE_TEXT) {
            // Passing the byte count keeps a string with a zero byte inside whole.
            into[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                                    sqlite3_column_bytes(stmt, 2));
            continue;
        }
        Warn("Preferences file " + path_.string() + ": entry \"" + key +
             "\" has a bad kind or value; ignored");
    }
    if (rc != SQLITE_DONE) problem = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The leading space is there because `SetAside` appends this straight after the new file name:
// "... and started a new store with 3 of its 5 entries carried over".
std::string PlayerPrefs::Carried::Note() const {
    return " and started a new store with " + std::to_string(values.size()) + " of its " +
           std::to_string(rows) + " entries carried over";
}

// Rows of another layout kept where they read as one of our values: a "key" and a "value"
// column, and a "kind" column if there is one (else the value's own type says).
PlayerPrefs::Carried PlayerPrefs::CarryOver(sqlite3* db) {
    Carried carried;
    sqlite3_stmt* stmt = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT * FROM prefs", -1, &stmt, nullptr) != SQLITE_OK)
        return carried;
    // The layout is unknown, so columns are found by name and -1 marks one that is absent. Without
    // both "key" and "value" the rows are still counted but none is carried, and the note says so.
    int keyCol = -1, kindCol = -1, valueCol = -1;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        std::string name = sqlite3_column_name(stmt, i);
        if (name == "key") keyCol = i;
        if (name == "kind") kindCol = i;
        if (name == "value") valueCol = i;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++carried.rows;
        if (keyCol < 0 || valueCol < 0 || sqlite3_column_type(stmt, keyCol) != SQLITE_TEXT)
            continue;
        std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, keyCol));
        const int type = sqlite3_column_type(stmt, valueCol);
        // Without an integer "kind" the value's type decides: 7 becomes an int, 7.5 a float, the
        // rest is tried as a string. The tests below still demand a matching type, so a blob or an
        // integer beyond 32 bits is dropped.
        int kind = kindCol >= 0 && sqlite3_column_type(stmt, kindCol) == SQLITE_INTEGER
                       ? sqlite3_column_int(stmt, kindCol)
                       : (type == SQLITE_INTEGER ? kInt
                          : type == SQLITE_FLOAT ? kFloat
                                                 : kString);
        sqlite3_int64 i64 = sqlite3_column_int64(stmt, valueCol);
        if (kind == kInt && type == SQLITE_INTEGER && i64 >= std::numeric_limits<int32_t>::min() &&
            i64 <= std::numeric_limits<int32_t>::max())
            carried.values[key] = static_cast<int32_t>(i64);
        else if (kind == kFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER))
            carried.values[key] = static_cast<float>(sqlite3_column_double(stmt, valueCol));
        else if (kind == kString && type == SQLITE_TEXT)
            carried.values[key] =
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, valueCol)),
                            sqlite3_column_bytes(stmt, valueCol));
    }
    sqlite3_finalize(stmt);
    return carried;
}

void PlayerPrefs::Carry(Values carried) {
    if (carried.empty()) return;
    for (auto& [key, value] : carried) {
        values_[key] = std::move(value);
        // Marking the keys as pending makes them survive a failed `Flush`: they are tried again
        // like values set by the game.
        dirty_.insert(key);
    }
    Flush();
}

// A log without its index cannot be read in place from a folder that cannot be written; a
// copy of both in a scratch folder can, and it holds the newest commits. Reading the main
// file alone would give older values that the run would then write over the newer ones.
bool PlayerPrefs::ReadThroughCopy(Values& into) {
    std::error_code ec;
    std::string scratchName =
        (std::filesystem::temp_directory_path(ec) / "roadhop-prefs-XXXXXX").string();
    // `mkdtemp` replaces the six X's in the buffer it is given, so `scratchName` holds the real
    // folder name afterwards.
    if (ec || !::mkdtemp(scratchName.data())) return false;
    const std::filesystem::path scratch = scratchName;
    const std::filesystem::path copy = scratch / kFileName;
    // SQLite finds a log by name, as the database's path plus "-wal", so the copied log must be
    // named after the copied file. If either copy fails, nothing is read.
    bool ok = std::filesystem::copy_file(path_, copy, ec) &&
              std::filesystem::copy_file(path_.string() + "-wal", copy.string() + "-wal", ec);
    if (ok) {
        sqlite3* db = nullptr;
        // Opened for writing because SQLite has to rebuild the missing index beside the copy.
        // Without the create flag, a missing copy is an error rather than an empty store.
        ok = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        std::string problem;
        Values found;
        ok = ok && LoadAll(db, found, problem) == SQLITE_OK;
        if (ok) into = std::move(found);
        sqlite3_close_v2(db);
    }
    std::filesystem::remove_all(scratch, ec);
    return ok;
}

bool PlayerPrefs::ReadOnly(Values& into) {
    std::error_code ec;
    // A missing file counts as read, with no values; a failed query does not, as there may be
    // progress that cannot be seen.
    if (!std::filesystem::exists(path_, ec)) return !ec;  // nothing saved yet, nothing to lose
    if (!NotRegular(path_).empty()) return false;
    // Read-only first; a file whose log cannot be opened is read through a copy, and as it
    // stands only when it has no log.
    for (const char* mode : {"mode=ro", "immutable=1"}) {
        const std::string wal = path_.string() + "-wal";
        // "immutable=1" makes SQLite ignore locks and the log, so commits still in a log that is
        // not empty would be missed. That case goes to the copy instead.
        if (mode[0] == 'i' && std::filesystem::exists(wal, ec) &&
            std::filesystem::file_size(wal, ec) > 0)
            return ReadThroughCopy(into);
        // "/a b/prefs.sqlite" becomes "file:/a%20b/prefs.sqlite?mode=ro".
        std::string uri = "file:" + UriPath(path_) + "?" + mode;
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 vfs_.empty() ? nullptr : vfs_.c_str());
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyMilliseconds);
            Values found;
            std::string problem;
            rc = LoadAll(db, found, problem);
            // A file made but never written (a full disk at the first run) holds nothing.
            if (rc != SQLITE_OK && problem.rfind("no such table", 0) == 0) rc = SQLITE_OK;
            if (rc == SQLITE_OK) into = std::move(found);
        }
        // A failed open can still leave a handle that needs closing; for a null one the call does
        // nothing.
        sqlite3_close_v2(db);
        if (rc == SQLITE_OK) return true;
    }
    return false;
}

// Merges the file's values into those of the run. Pending keys the file does not have stay pending
// and are written by the next `Flush`.
void PlayerPrefs::Adopt(Values found) {
    if (eraseDirty_) {
        loaded_ = true;
        return;  // the player erased everything meanwhile; that still holds
    }
    size_t replaced = 0;
    for (auto& [key, value] : found) {
        // Values the run set on top of what it had read stand; values it set without ever
        // having read the file give way to the saved ones.
        if (dirty_.count(key)) {
            // Say the run set "score" to 5 and the file holds 9. If the file had been read before,
            // 5 stays and is written later; if not, 9 replaces it and the key is no longer
            // pending.
            if (loaded_) continue;
            dirty_.erase(key);
            ++replaced;
        }
        values_[key] = std::move(value);
    }
    if (replaced > 0)
        Warn("Preferences file " + path_.string() + " can be read again; its saved values " +
             "replace " + std::to_string(replaced) + " changed while it could not be read");
    loaded_ = true;
}

void PlayerPrefs::SetAside(const std::string& problem, const std::string& carried) {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        Warn("Preferences file " + path_.string() + " cannot be opened (" + problem + ")");
        return;
    }
    std::filesystem::path aside = path_.string() + ".corrupt-" + Timestamp();
    // A name already taken, as by a second failure within the same second, gets "-1", "-2" and so
    // on, so an earlier set-aside file is not overwritten by the rename.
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
    // The log moves along under the matching name, so commits still in it stay readable with the
    // old file. The "-shm" index can be rebuilt from the log and is deleted. Errors are ignored
    // because either file may not exist.
    std::filesystem::rename(path_.string() + "-wal", aside.string() + "-wal", ignored);
    std::filesystem::remove(path_.string() + "-shm", ignored);
    Warn("Preferences file " + path_.string() + " is unusable (" + problem + "); moved it to " +
         aside.string() + (carried.empty() ? " and started with empty preferences" : carried));
}

// The statement goes first: `sqlite3_close_v2` keeps a connection alive while it has unfinalized
// statements. Clearing the pointers allows repeated calls and tells `Retry` to open the file
// again.
void PlayerPrefs::Close() {
    if (upsert_) sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    writable_ = false;
}

bool PlayerPrefs::Retry() {
    if (path_.empty()) return false;
    // An open connection whose last write failed is kept, and just the flush is repeated. A file
    // found damaged at this point is not moved aside; that happens in `Open` alone.
    if (!db_) {
        Values found;
        std::string problem;
        if (TryOpen(found, problem) != SQLITE_OK) {
            Close();
            Trouble(problem);
            return false;
        }
        Adopt(std::move(found));
    }
    return Flush();
}

void PlayerPrefs::EndFrame() {
#ifdef __EMSCRIPTEN__
    WatchBrowserStorage();
#endif
    if (troubled_ && !noticeShown_) {
        // This flag is not cleared again, so a second spell of trouble in the same run is logged
        // without raising the event.
        noticeShown_ = true;
        CannotSave.Invoke();
    }
    if (persistent() || path_.empty()) return;
    // The next attempt is booked before this one runs: a try at 10.0 seconds puts the next at
    // 12.0, whatever its outcome. This keeps a blocked file from costing its waiting time in each
    // frame.
    double now = engine().time().unscaledTime;
    if (now < nextRetry_) return;
    nextRetry_ = now + kRetrySeconds;
    Retry();
}

bool PlayerPrefs::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

// `get_if` gives null for another kind and no conversion is made: a key set to 3.0f reads 0 here,
// although `HasKey` is true for it.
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
    // Memory changes first, so reads see the new value even if the file cannot be written. The
    // flush also takes along writes left from earlier failures. In memory-only mode nothing is
    // marked, so `pending()` stays 0.
    values_[key] = value;
    if (path_.empty()) return;
    dirty_.insert(key);
    Flush();
}

void PlayerPrefs::DeleteAll() {
    values_.clear();
    if (path_.empty()) return;
    // Writes still pending are dropped because the erase covers them. Later ones are marked anew
    // and `Flush` deletes before it writes: after setting "a", erasing and setting "b", the file
    // ends up with "b" alone.
    dirty_.clear();
    eraseDirty_ = true;
    Flush();
}

// Expects `upsert_` to be prepared and a transaction to be open, as `Flush` arranges. A float
// widens to double without loss and so reads back unchanged; a NaN is stored as NULL, which the
// "value" column permits and `LoadAll` turns back.
bool PlayerPrefs::WriteOne(const std::string& key, const Value& value, std::string& problem) {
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
    // Resetting ends the statement so that it can be bound again and does not stay active into the
    // commit. `rc` was taken from the step before that, and clearing the bindings releases
    // SQLite's copies of the texts.
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc == SQLITE_DONE) return true;
    problem = "could not save \"" + key + "\": " + sqlite3_errstr(rc);
    return false;
}

// Everything pending in one transaction: the file holds all of it or none of it.
bool PlayerPrefs::Flush() {
    // With nothing to write, the answer is whether writing would be possible, which is what
    // `Retry` passes on.
    if (pending() == 0) return writable_;
    if (!writable_) return false;
    std::string problem;
    // IMMEDIATE takes the write lock at the start, so another process holding the file is noticed
    // here, before any row has been changed.
    int rc = Exec(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK && eraseDirty_) rc = Exec(db_, "DELETE FROM prefs");
    if (rc != SQLITE_OK) problem = sqlite3_errstr(rc);
    // `at` relies on each pending key having a value: `Write` and `Carry` add to both containers,
    // and `DeleteAll` empties both.
    for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it)
        if (!WriteOne(*it, values_.at(*it), problem)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK && (rc = Exec(db_, "COMMIT")) != SQLITE_OK) problem = sqlite3_errstr(rc);
    if (rc != SQLITE_OK) {
        // After some errors, such as a full disk, SQLite may already have rolled back by itself.
        // Autocommit is off only while a transaction is still open. The marks are kept in either
        // case, so the same writes are tried again.
        if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
        Trouble(problem);
        return false;
    }
    dirty_.clear();
    eraseDirty_ = false;
#ifdef __EMSCRIPTEN__
    // The file is in the page's memory; IndexedDB gets a copy of every committed write.
    BrowserStorage::Persist();
    if (!BrowserStorage::Trouble().empty()) return true;  // still troubled: WatchBrowserStorage
#endif
    if (troubled_) {
        troubled_ = false;
        Warn("Preferences file " + path_.string() + ": progress is saved again");
    }
    return true;
}

#ifdef __EMSCRIPTEN__
// A copy to IndexedDB that failed (a full quota, a private window) leaves the values in the
// page's memory: the player is told as for a file that cannot be written, and the copy is
// tried again every few seconds.
void PlayerPrefs::WatchBrowserStorage() {
    if (path_.empty()) return;
    const std::string trouble = BrowserStorage::Trouble();
    if (trouble.empty()) {
        // An empty error while a copy is still running or queued is not yet a success, so the
        // recovery is announced once nothing is under way.
        if (browserTroubled_ && !BrowserStorage::Busy()) {
            browserTroubled_ = false;
            troubled_ = false;
            Warn("Preferences file " + path_.string() + ": progress is saved again");
        }
        return;
    }
    // The first frame that sees the failure reports it and books the retry 2 seconds ahead. Later
    // frames skip this and check the clock.
    if (!browserTroubled_) {
        browserTroubled_ = true;
        Trouble("browser storage: " + trouble);
        nextBrowserRetry_ = engine().time().unscaledTime + kRetrySeconds;
    }
    const double now = engine().time().unscaledTime;
    // During a running copy, `Persist` would queue another one behind it, so the retry waits until
    // the storage is idle.
    if (now >= nextBrowserRetry_ && !BrowserStorage::Busy()) {
        nextBrowserRetry_ = now + kRetrySeconds;
        BrowserStorage::Persist();
    }
}
#endif

void PlayerPrefs::Trouble(const std::string& problem) {
    // Repeated failures stay silent until a successful save clears the flag, so retrying every 2
    // seconds does not fill the log. The problem text logged is therefore that of the first
    // failure.
    if (troubled_) return;
    troubled_ = true;
    Warn("Preferences file " + path_.string() + " cannot be saved (" + problem +
         "); progress is kept in memory and saved once the file can be written");
}

void PlayerPrefs::Warn(const std::string& line) const {
    if (warn_)
        warn_(line);
    else
        std::cerr << "Warning: " << line << "\n";
}

}  // namespace rh
