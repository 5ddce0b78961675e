/*
 * Exercises PlayerPrefs on a real SQLite file in a temporary directory. Values go in through one
 * store object and are read back through the same object, through a second one opened later on the
 * same path, or after the process that wrote them was killed. The fixture also collects warnings,
 * so a test can check both the data and what was reported about it. Scopes and temporaries close
 * one store before the next opens on the same file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

struct Warnings {
    std::vector<std::string> lines;
    // The returned function holds a pointer to this object, so a Warnings must stay in place for
    // as long as a store uses its sink. In the fixture that holds because the stores are locals of
    // the test bodies.
    PlayerPrefs::WarningSink sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

class PlayerPrefsTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir.path() / "prefs.sqlite"; }
    std::unique_ptr<PlayerPrefs> Open() {
        return std::make_unique<PlayerPrefs>(File(), warnings.sink());
    }
    std::vector<std::filesystem::path> SetAsideFiles() const {
        std::vector<std::filesystem::path> out;
        // Searching from position 0 backwards can match only at the start of the name, so this is
        // a prefix test.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("prefs.sqlite.corrupt-", 0) == 0)
                out.push_back(entry.path());
        return out;
    }

    test::TempDir dir;
    Warnings warnings;
};

// Every key read through every getter: its own kind gives the value, the others their zero.
void ExpectStored(const PlayerPrefs& prefs) {
    struct Case {
        const char* key;
        int32_t asInt;
        float asFloat;
        const char* asString;
    };
    // The rows "empty" and "missing" expect the same three reads; HasKey alone tells a stored
    // empty string from an absent entry.
    const Case cases[] = {
        {"Coin", 1250, 0.0f, ""},
        {"Level", -3, 0.0f, ""},
        {"min", std::numeric_limits<int32_t>::min(), 0.0f, ""},
        {"max", std::numeric_limits<int32_t>::max(), 0.0f, ""},
        {"AdsTimer", 0, 120.5f, ""},
        {"tiny", 0, 1.17549435e-38f, ""},
        {"name", 0, 0.0f,
         "Ren\xc3\xa9"
         "e 42"},
        {"empty", 0, 0.0f, ""},
        {"missing", 0, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefs.HasKey(c.key), std::string(c.key) != "missing");
        EXPECT_EQ(prefs.GetInt(c.key), c.asInt);
        // Compared without tolerance: 1.17549435e-38, the smallest normal float, must not be
        // rounded or flushed to zero on its way through the file.
        EXPECT_EQ(prefs.GetFloat(c.key), c.asFloat);
        EXPECT_EQ(prefs.GetString(c.key), c.asString);
    }
    EXPECT_FALSE(prefs.HasKey("coin")) << "keys are case-sensitive";
}

TEST_F(PlayerPrefsTest, KindsAndMissingKeysReadBackNowAndAfterReopen) {
    {
        auto prefs = Open();
        // The int written next must replace the kind as well as the value, since GetString("Coin")
        // is then expected to be empty.
        prefs->SetString("Coin", "overwritten by an int below");
        prefs->SetInt("Coin", 1250);
        prefs->SetInt("Level", -3);
        prefs->SetInt("min", std::numeric_limits<int32_t>::min());
        prefs->SetInt("max", std::numeric_limits<int32_t>::max());
        prefs->SetFloat("AdsTimer", 120.5f);
        prefs->SetFloat("tiny", 1.17549435e-38f);
        // The literal is split because a hex escape swallows every hex digit after it: joined,
        // \xa9e would be one escape, not the byte a9 and the letter e.
        prefs->SetString("name",
                         "Ren\xc3\xa9"
                         "e 42");
        prefs->SetString("empty", "");
        ExpectStored(*prefs);
    }
    ExpectStored(*Open());
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(PlayerPrefsTest, DeleteAllErasesEveryKeyDurably) {
    {
        auto prefs = Open();
        prefs->SetInt("CarNum0", 1);
        prefs->SetFloat("AdsTimer", 120.0f);
        prefs->SetString("someone else's", "x");
        prefs->DeleteAll();
        EXPECT_FALSE(prefs->HasKey("CarNum0"));
        EXPECT_EQ(prefs->GetFloat("AdsTimer"), 0.0f);
        // Written after the wipe in the same session, so the reopened store must show the deletion
        // without losing what followed it.
        prefs->SetInt("Level", 1);
    }
    auto prefs = Open();
    EXPECT_FALSE(prefs->HasKey("CarNum0"));
    EXPECT_FALSE(prefs->HasKey("AdsTimer"));
    EXPECT_FALSE(prefs->HasKey("someone else's"));
    EXPECT_EQ(prefs->GetInt("Level"), 1);
}

// Each kind the store writes is the last write once, so a kind whose write is left pending
// (never committed) cannot hide behind a later write of another kind.
TEST_F(PlayerPrefsTest, WriteOfEveryKindSurvivesProcessKilledRightAfterIt) {
    const auto writeInt = [](PlayerPrefs& p) { p.SetInt("Coin", 4242); };
    const auto writeFloat = [](PlayerPrefs& p) { p.SetFloat("AdsTimer", 37.25f); };
    const auto writeString = [](PlayerPrefs& p) { p.SetString("name", "survivor"); };
    struct Case {
        const char* last;
        std::vector<void (*)(PlayerPrefs&)> writes;
    } cases[] = {
        {"int", {writeFloat, writeString, writeInt}},
        {"float", {writeInt, writeString, writeFloat}},
        {"string", {writeInt, writeFloat, writeString}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " written last");
        // Each round needs an empty directory; values left by the round before would satisfy the
        // checks at the end even if this child stored nothing.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // Opened after the fork because an SQLite connection must not be carried from one
            // process into another.
            PlayerPrefs prefs(File());
            for (auto write : c.writes) write(prefs);
            char done = 1;
            if (write(ready[1], &done, 1) != 1) _exit(3);
            for (;;) pause();  // killed here, store still open, nothing checkpointed
        }
        // With the parent's copy of the write end closed, a child that dies early makes read
        // return 0 and the assertion fail; left open, read would block forever.
        close(ready[1]);
        char done = 0;
        ASSERT_EQ(read(ready[0], &done, 1), 1);
        close(ready[0]);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // Reaping the child makes sure it is gone, with its file locks, before the store is opened
        // here.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto prefs = Open();
        EXPECT_EQ(prefs->GetInt("Coin"), 4242);
        EXPECT_EQ(prefs->GetFloat("AdsTimer"), 37.25f);
        EXPECT_EQ(prefs->GetString("name"), "survivor");
        EXPECT_TRUE(warnings.lines.empty());
    }
}

TEST_F(PlayerPrefsTest, CorruptFileIsLoggedSetAsideAndReplacedByAnEmptyStore) {
    const std::string garbage = "this was never a database, just damaged bytes";
    std::ofstream(File()) << garbage;
    {
        auto prefs = Open();
        EXPECT_TRUE(prefs->persistent());
        EXPECT_FALSE(prefs->HasKey("Coin"));
        prefs->SetInt("Coin", 7);
    }
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find(File().string()), std::string::npos) << warnings.lines[0];
    // SQLite words its SQLITE_NOTADB error "file is not a database"; the warning must carry that
    // reason as well as the path.
    EXPECT_NE(warnings.lines[0].find("not a database"), std::string::npos) << warnings.lines[0];

    auto aside = SetAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    std::stringstream kept;
    kept << std::ifstream(aside[0]).rdbuf();
    EXPECT_EQ(kept.str(), garbage) << "the damaged file is kept for inspection";

    warnings.lines.clear();
    EXPECT_EQ(Open()->GetInt("Coin"), 7) << "the new store is a working one";
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(PlayerPrefsTest, EntryOfTheWrongShapeIsReportedAndSkipped) {
    Open()->SetInt("Coin", 3);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    // Raw SQL pairs kind 0 with the text 'ten'. The table already exists because the store opened
    // above created it and closed at the end of its statement.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO prefs(key, kind, value) VALUES('Level', 0, 'ten')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto prefs = Open();
    EXPECT_EQ(prefs->GetInt("Coin"), 3);
    EXPECT_FALSE(prefs->HasKey("Level"));
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find("\"Level\""), std::string::npos) << warnings.lines[0];
    EXPECT_TRUE(SetAsideFiles().empty()) << "one bad entry does not discard the store";
}

TEST_F(PlayerPrefsTest, EngineStoreLivesInTheDataDirAndLogsToTheEngine) {
    // The damaged file has to be there before the store is built, so that opening it produces a
    // warning to look for in the engine's log.
    std::ofstream(File()) << "garbage";
    Settings settings;
    settings.Set("data-dir", dir.str());
    Engine engine(settings);
    engine.log().SetEcho(false);
    auto* prefs = engine.AddSystem(PlayerPrefs::ForEngine(engine));
    ASSERT_EQ(engine.System<PlayerPrefs>(), prefs);
    EXPECT_EQ(prefs->path(), File());

    int warningsLogged = 0;
    for (const auto& line : engine.log().Lines())
        if (line.level == Log::Level::Warning &&
            line.text.find(File().string()) != std::string::npos)
            ++warningsLogged;
    EXPECT_EQ(warningsLogged, 1);
}

TEST(PlayerPrefsDataDirectory, SettingThenXdgThenHome) {
    std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/xdg", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(PlayerPrefs::DataDirectory("/given"), "/given");
    EXPECT_EQ(PlayerPrefs::DataDirectory(""), "/xdg/roadhop");
    // Empty, not unset: an empty XDG_DATA_HOME must also fall through to HOME.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(PlayerPrefs::DataDirectory(""), "/home/player/.local/share/roadhop");
    setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace rh
