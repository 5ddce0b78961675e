/*
 * Puts the prefs store through faults and checks that no saved value is lost and that play goes on
 * from memory. Faults come from switches in a faulty SQLite VFS, a forked process holding a lock,
 * a really full tmpfs and a data folder that cannot be created. Most tests follow one path: seed a
 * file, raise the fault, write, check the values in memory and the single warning, then clear the
 * fault, call Retry() and read the file back through a separate store. The last two tests start
 * whole engines, to cover the choice of profile folder and the on-screen notice.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/prefs/DataFolderLock.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/SaveNotice.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// Stores opened by a test must be locals of its body: their sinks capture this fixture and their
// file goes through its VFS, so they have to be destroyed before these members are.
class PrefsUnderFaults : public ::testing::Test {
protected:
    fs::path File() const { return dir.path() / PlayerPrefs::kFileName; }
    std::unique_ptr<PlayerPrefs> Open() {
        return std::make_unique<PlayerPrefs>(File(), Sink(), vfs.name());
    }
    PlayerPrefs::WarningSink Sink() {
        return [this](const std::string& line) { warnings.push_back(line); };
    }
    // What a plain store, with no faults, finds in the file.
    std::pair<int, int> Saved() {
        // Uses the default VFS, so raised fault switches do not affect it, and an empty sink, so
        // its own lines never count in warnings.
        PlayerPrefs plain(File(), [](const std::string&) {});
        return {plain.GetInt("Coin"), plain.GetInt("Level")};
    }
    bool NothingSetAside() const {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) return false;
        return true;
    }

    test::TempDir dir;
    test::FaultyVfs vfs;
    std::vector<std::string> warnings;
};

// Coin 500 and Level 9 are on disk; then a fault, before the store opens or while it runs.
// The file is never set aside, values stay in memory, one line says so, and once the fault
// is gone everything reaches the file.
TEST_F(PrefsUnderFaults, EveryAcknowledgedValueIsKeptAndLaterWritesCatchUp) {
    struct Case {
        const char* name;
        // A pointer to the switch itself, so one loop can raise and clear any of them through
        // vfs.*c.fault.
        std::atomic<bool> test::FaultyVfs::*fault;
        bool atStart;
        bool valuesReadable;  // the run can read what the file holds
        const char* mustSay;
    } cases[] = {
        {"disk full at start", &test::FaultyVfs::diskFull, true, true, "disk is full"},
        {"disk full mid-run", &test::FaultyVfs::diskFull, false, true, "disk is full"},
        {"read-only file", &test::FaultyVfs::readOnlyFile, true, true, "read-only"},
        {"read-only folder", &test::FaultyVfs::readOnlyFolder, true, true, "unable to open"},
        {"unreadable file", &test::FaultyVfs::unreadable, true, false, "unable to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        warnings.clear();
        {
            // Closed at the end of the block, so the seed values are on disk and no earlier
            // connection is open when the fault comes.
            auto prefs = Open();
            prefs->SetInt("Coin", 500);
            prefs->SetInt("Level", 9);
            ASSERT_TRUE(prefs->persistent());
        }
        if (c.atStart) vfs.*c.fault = true;
        auto prefs = Open();
        // Raised only after a clean open, so the first operation to meet the fault is one on a
        // running store.
        if (!c.atStart) vfs.*c.fault = true;
        EXPECT_EQ(prefs->GetInt("Coin"), c.valuesReadable ? 500 : 0);
        // With a readable file this is 500 + 50 = 550. With an unreadable one the run starts from
        // 0 and holds 50, which must not replace the saved 500 later.
        prefs->SetInt("Coin", prefs->GetInt("Coin") + 50);
        prefs->SetString("name", "Robin");
        EXPECT_FALSE(prefs->persistent());
        EXPECT_EQ(prefs->GetInt("Coin"), c.valuesReadable ? 550 : 50);
        EXPECT_EQ(prefs->GetString("name"), "Robin");
        EXPECT_FALSE(prefs->Retry()) << "still faulty";
        ASSERT_EQ(warnings.size(), 1u) << "one line, however many writes fail";
        EXPECT_NE(warnings[0].find(File().string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.mustSay), std::string::npos) << warnings[0];
        EXPECT_TRUE(NothingSetAside());

        vfs.*c.fault = false;
        EXPECT_TRUE(prefs->Retry());
        EXPECT_TRUE(prefs->persistent());
        // Closes the store first, so what follows is read from the file and not from this run's
        // memory.
        prefs.reset();
        // Values the run set without having read the file never replace the saved ones.
        EXPECT_EQ(Saved(), std::make_pair(c.valuesReadable ? 550 : 500, 9));
        // The file never held this key, so it is added even in the unreadable case, where the
        // run's Coin is dropped.
        EXPECT_EQ(PlayerPrefs(File(), Sink()).GetString("name"), "Robin");
    }
}

TEST_F(PrefsUnderFaults, StoreLockedByAnotherProcessNeverWaitsAndSavesOnceFree) {
    // The temporary store closes at the end of this statement, before the fork; an SQLite
    // connection must not be carried into a child process.
    Open()->SetInt("Coin", 100);
    // The child reports through ready (1 for lock taken, 0 for failed) and then blocks on release
    // until the parent writes a byte.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        char byte = 1;
        // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, and
        // still lets others read.
        if (sqlite3_open(File().c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            byte = 0;
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        if (read(release[0], &byte, 1) < 0) _exit(4);  // holds the write lock until told
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // _exit leaves without running the fixture's teardown or gtest's reporting a second time
        // in the child.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has answered, so the store below is sure to open under the lock.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the other process could not take the lock";

    auto prefs = Open();
    EXPECT_EQ(prefs->GetInt("Coin"), 100) << "reading goes on under another's write lock";
    // The last write is 101 + 49 = 150; fifty failures still give one warning.
    for (int i = 0; i < 50; ++i) prefs->SetInt("Coin", 101 + i);  // each gives up at once
    EXPECT_EQ(prefs->GetInt("Coin"), 150);
    EXPECT_FALSE(prefs->persistent());
    EXPECT_EQ(warnings.size(), 1u);

    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    // Waiting for the child to exit ensures the lock is gone before Retry().
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(prefs->Retry());
    prefs.reset();
    EXPECT_EQ(Saved().first, 150);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(PrefsUnderFaults, OnlyAFileSqliteCallsDamagedIsSetAside) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        // The stream truncates the file and fills it with x, so the header SQLite looks for is
        // gone.
        bool setAside;
    } cases[] = {
        {"not a database", [&] { std::ofstream(File()) << std::string(4096, 'x'); }, true},
        {"cannot be opened", [&] { vfs.unreadable = true; }, false},
        {"read-only", [&] { vfs.readOnlyFile = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        Open()->SetInt("Coin", 500);
        c.damage();
        // Opening alone must decide whether the file is set aside; no write is needed.
        Open().reset();
        // Cleared here because the next case seeds its file through the same VFS.
        vfs.unreadable = vfs.readOnlyFile = false;
        EXPECT_EQ(!NothingSetAside(), c.setAside);
        // A file set aside leaves a new, empty store behind, hence 0.
        EXPECT_EQ(Saved().first, c.setAside ? 0 : 500);
    }
}

// A real full disk: a 1 MB tmpfs (needs root; skipped elsewhere).
class PrefsOnFullTmpfs : public PrefsUnderFaults {
protected:
    void SetUp() override {
        mount_ = dir.path() / "small";
        fs::create_directories(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        mounted_ = true;
    }
    void TearDown() override {
        // TearDown also runs after a skip, so only a mount that succeeded is undone. MNT_DETACH
        // works even with files still open there, and this happens before the fixture's folder is
        // destroyed.
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    // Writes until the stream fails, which is when the tmpfs has no room left; deleting the filler
    // file gives the space back.
    void Fill() {
        std::ofstream filler(mount_ / "filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(PrefsOnFullTmpfs, FullDiskKeepsTheSaveAndCatchesUpWhenSpaceReturns) {
    const fs::path file = mount_ / PlayerPrefs::kFileName;
    {
        // Opened on the default VFS, so the errors come from the kernel and not from a switch.
        PlayerPrefs prefs(file, Sink());
        prefs.SetInt("Coin", 500);
        prefs.SetInt("Level", 9);
        Fill();  // mid-run
        prefs.SetInt("Coin", 600);
        EXPECT_EQ(prefs.GetInt("Coin"), 600);
        EXPECT_FALSE(prefs.persistent());
    }
    PlayerPrefs after(file, Sink());  // and at start
    // The 600 was never acknowledged and went with the closed store, so the file still says 500.
    EXPECT_EQ(after.GetInt("Coin"), 500) << "nothing acknowledged before the fault is lost";
    EXPECT_EQ(after.GetInt("Level"), 9);
    after.SetInt("Coin", 650);
    EXPECT_FALSE(after.persistent());
    EXPECT_FALSE(after.Retry());
    fs::remove(mount_ / "filler");
    EXPECT_TRUE(after.Retry()) << "the change made on the full disk reaches it now";
    after.SetInt("Coin", 700);
    EXPECT_TRUE(after.persistent());
    for (const auto& e : fs::directory_iterator(mount_))
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos);
    EXPECT_EQ(PlayerPrefs(file, Sink()).GetInt("Coin"), 700);
}

TEST_F(PrefsUnderFaults, SecondGameOnOneFolderPlaysASecondProfileBesideIt) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataFolderLock lock(dir.path());
        char byte = lock.held() ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        if (read(release[0], &byte, 1) < 0) _exit(4);
        // The lock's destructor does not run here; the folder is expected to come free because the
        // process ends.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    {
        Settings s;
        s.Set("data-dir", dir.str());
        s.Set("physics", "stand-in");  // the store alone is under test
        auto second = test::MakeEngine(s);
        auto* prefs = second->System<PlayerPrefs>();
        EXPECT_EQ(prefs->path(), fs::path(dir.str() + "-2") / PlayerPrefs::kFileName);
        EXPECT_EQ(second->settings().Get("profile"), "2");
        bool said = false;
        for (const auto& line : second->log().Lines())
            said |= line.text.find("in use by another game") != std::string::npos &&
                    line.text.find("profile 2") != std::string::npos;
        EXPECT_TRUE(said);
        prefs->SetInt("Coin", 5);
        // A third one in this process finds both taken and goes on to a third profile.
        auto third = test::MakeEngine(s);
        EXPECT_EQ(third->settings().Get("profile"), "3");
    }
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the next engine starts, since that one opens this very folder.
    EXPECT_FALSE(fs::exists(File())) << "the first game's folder was not written";
    Settings s;
    s.Set("data-dir", dir.str());
    s.Set("physics", "stand-in");
    auto alone = test::MakeEngine(s);
    EXPECT_FALSE(alone->settings().Has("profile")) << "a free folder is the player's own";
    // These folders lie beside the temporary one, not inside it, so they are removed by name.
    fs::remove_all(dir.str() + "-2");
    fs::remove_all(dir.str() + "-3");
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(PrefsUnderFaults, PlayerIsToldOnceThatProgressCannotBeSaved) {
    // A plain file stands where a parent folder is needed, so creating the data folder fails even
    // for root, whom permission bits would not stop.
    std::ofstream(dir.path() / "not-a-folder") << "x";
    Settings s;
    s.Set("data-dir", (dir.path() / "not-a-folder" / "roadhop").string());
    s.Set("physics", "stand-in");
    auto engine = test::MakeEngine(s);
    engine->System<PlayerPrefs>()->SetInt("Coin", 3);
    auto notices = [&] {
        size_t n = 0;
        for (const auto& go : engine->objects())
            if (go->name == SaveNotice::kRootName && !go->IsDestroying()) ++n;
        return n;
    };
    test::RunFrames(*engine, 2);
    EXPECT_EQ(notices(), 1u);
    EXPECT_EQ(engine->System<PlayerPrefs>()->GetInt("Coin"), 3);
    // The notice's seconds turned into frames at 60 a second, plus 10 to spare.
    test::RunFrames(*engine, static_cast<int>(SaveNotice::kSeconds * 60) + 10);
    EXPECT_EQ(notices(), 0u) << "it goes by itself";
    engine->System<PlayerPrefs>()->SetInt("Coin", 4);
    test::RunFrames(*engine, 200);
    EXPECT_EQ(notices(), 0u) << "and is not shown again";
}

}  // namespace
}  // namespace rh
