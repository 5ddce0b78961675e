#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// Stores found in a state this build did not leave them in.
class PrefsRecovery : public ::testing::Test {
protected:
    fs::path File() const { return dir.path() / PlayerPrefs::kFileName; }
    std::unique_ptr<PlayerPrefs> Open(const std::string& vfsName = {}) {
        return std::make_unique<PlayerPrefs>(
            File(), [this](const std::string& line) { warnings.push_back(line); }, vfsName);
    }
    void Sql(const std::string& sql, bool keepLog = false) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        if (keepLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    int SetAsideCount() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n += e.path().filename().string().find(".corrupt-") != std::string::npos &&
                 e.path().string().find("-wal") == std::string::npos;
        return n;
    }
    std::string AllWarnings() const {
        std::string all;
        for (const auto& w : warnings) all += w + "\n";
        return all;
    }

    test::TempDir dir;
    std::vector<std::string> warnings;
};

// The newest commit is only in the log, its index is gone and the folder cannot be written:
// the run must read 810, not the main file's 805, or it later writes over the newer value.
TEST_F(PrefsRecovery, ReadOnlyFallbackReadsTheNewestCommitInTheLog) {
    Open()->SetInt("Coin", 805);
    Sql("PRAGMA journal_mode=WAL; UPDATE prefs SET value = 810 WHERE key = 'Coin'", true);
    fs::remove(File().string() + "-shm");
    ASSERT_GT(fs::file_size(File().string() + "-wal"), 0u);

    test::FaultyVfs vfs;
    vfs.readOnlyFile = true;
    vfs.readOnlyFolder = true;
    auto prefs = Open(vfs.name());
    EXPECT_FALSE(prefs->persistent());
    EXPECT_EQ(prefs->GetInt("Coin"), 810);
    prefs->SetInt("Coin", prefs->GetInt("Coin") + 5);  // coins earned meanwhile

    vfs.readOnlyFile = vfs.readOnlyFolder = false;
    EXPECT_TRUE(prefs->Retry());
    prefs.reset();
    EXPECT_EQ(Open()->GetInt("Coin"), 815);
}

// A table of another layout is set aside like a damaged file; rows that still read as
// values come over into the new store.
TEST_F(PrefsRecovery, WrongLayoutIsSetAsideWithTheRowsThatParse) {
    struct Case {
        const char* name;
        const char* sql;
        const char* note;  // in the warning
        int coin;          // carried "Coin", 0 when none
        const char* playerName;
    } cases[] = {
        {"an older layout without kinds",
         "CREATE TABLE prefs(key TEXT PRIMARY KEY, value);"
         "INSERT INTO prefs VALUES('Coin', 120), ('AdsTimer', 12.5), ('name', 'Ann')",
         "3 of its 3 entries carried over", 120, "Ann"},
        {"our columns without a primary key",
         "CREATE TABLE prefs(key TEXT, kind INTEGER, value);"
         "INSERT INTO prefs VALUES('Coin', 0, 7), ('Level', 0, 'ten'), (NULL, 0, 1)",
         "1 of its 3 entries carried over", 7, ""},
        {"another program's table",
         "CREATE TABLE prefs(id INTEGER, data BLOB); INSERT INTO prefs VALUES(1, x'00')",
         "0 of its 1 entries carried over", 0, ""},
        {"a view", "CREATE TABLE t(a); CREATE VIEW prefs AS SELECT a AS key FROM t",
         "0 of its 0 entries carried over", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        warnings.clear();
        Sql(c.sql);
        {
            auto prefs = Open();
            EXPECT_TRUE(prefs->persistent()) << AllWarnings();
            EXPECT_EQ(prefs->GetInt("Coin"), c.coin);
            prefs->SetInt("Level", 4);
        }
        ASSERT_EQ(warnings.size(), 1u) << AllWarnings();
        EXPECT_NE(warnings[0].find(File().string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.note), std::string::npos) << warnings[0];
        EXPECT_EQ(SetAsideCount(), 1);
        warnings.clear();
        auto reopened = Open();
        EXPECT_TRUE(warnings.empty()) << AllWarnings();
        EXPECT_EQ(reopened->GetInt("Coin"), c.coin) << "carried rows are saved";
        EXPECT_EQ(reopened->GetString("name"), c.playerName);
        EXPECT_EQ(reopened->GetInt("Level"), 4);
    }
}

TEST_F(PrefsRecovery, EmptyFileIsLoggedAndBecomesAWorkingStore) {
    std::ofstream(File()).close();
    {
        auto prefs = Open();
        EXPECT_TRUE(prefs->persistent());
        prefs->SetFloat("AdsTimer", 3.5f);
    }
    ASSERT_EQ(warnings.size(), 1u) << AllWarnings();
    EXPECT_NE(warnings[0].find(File().string() + " is empty (0 bytes)"), std::string::npos)
        << warnings[0];
    warnings.clear();
    EXPECT_EQ(Open()->GetFloat("AdsTimer"), 3.5f);
    EXPECT_TRUE(warnings.empty()) << AllWarnings();
}

// A FIFO in the store's place would stall the first read for ever; it is refused at once,
// named, and the run keeps its progress in memory.
TEST_F(PrefsRecovery, StoreThatIsNotARegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    auto prefs = Open();
    EXPECT_FALSE(prefs->persistent());
    prefs->SetInt("Coin", 3);
    EXPECT_EQ(prefs->GetInt("Coin"), 3);
    EXPECT_FALSE(prefs->Retry());
    ASSERT_EQ(warnings.size(), 1u) << AllWarnings();
    EXPECT_NE(warnings[0].find(File().string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("not a regular file but a FIFO"), std::string::npos) << warnings[0];
    EXPECT_TRUE(fs::is_fifo(File())) << "left as it is";
}

}  // namespace
}  // namespace rh
