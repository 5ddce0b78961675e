/*
 * Exercises the engine log's console output, the lines it keeps in memory, and the size-limited
 * files it can write to. The console test goes through Console, which points the log at a
 * temporary stream, writes one line per level and reads the stream back. The file tests attach a
 * LogFile instead; one of them reads the folder back with Read and LinesOf, and detaches the file
 * first so that nothing is written while it is measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/LogFile.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Newlines are dropped and a closing one adds no empty entry, so "a\nb\n" gives two lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What the console shows of one line at each level, and what the log keeps.
std::string Console(Log& log) {
    // The temporary file disappears when it is closed, so nothing needs cleaning up.
    std::FILE* console = std::tmpfile();
    log.SetConsole(console);
    log.Debug("a debug line");
    log.Info("an info line");
    log.Warning("a warning line");
    log.Error("an error line");
    // C requires a flush or a reposition between writing a stream and reading it.
    std::fflush(console);
    std::rewind(console);
    std::string shown;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, console)) shown += buffer;
    std::fclose(console);
    // The log still points at the closed stream until this call, so nothing may be logged between
    // the two.
    log.SetConsole(stderr);
    return shown;
}

TEST(Log, ConsoleShowsWarningsAndErrorsUnlessVerboseAndTheSinkKeepsEverything) {
    struct Case {
        const char* what;
        bool verbose;
        const char* shown;
    } cases[] = {
        {"default", false, "Warning: a warning line\nError: an error line\n"},
        {"verbose", true,
         "a debug line\nan info line\nWarning: a warning line\nError: an error line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        if (c.verbose) log.SetConsoleLevel(Log::Level::Debug);
        EXPECT_EQ(Console(log), c.shown);
        // The console level filters what is shown, not what is kept: four lines in both cases.
        ASSERT_EQ(log.Lines().size(), 4u);
        EXPECT_TRUE(log.Contains("a debug line"));
        EXPECT_EQ(log.Lines()[0].level, Log::Level::Debug);
    }
}

TEST(LogFile, FilesEveryLineAndKeepsAFewFilesOfBoundedSize) {
    test::TempDir dir;
    const fs::path path = dir.path() / LogFile::kFileName;
    // At most 300 bytes a file and three files. Sixty lines of " debug line N" alone take 10 x 14
    // + 50 x 15 = 890 bytes, and the time on each pushes them past the 900 that fit.
    const LogFile::Limits limits{300, 3};
    std::string problem;
    Log log;
    log.SetEcho(false);
    log.Debug("before the file");  // kept lines reach the file once it is there
    log.AttachFile(LogFile::Open(path, limits, problem));
    ASSERT_TRUE(problem.empty()) << problem;
    for (int i = 0; i < 60; ++i) log.Debug("line " + std::to_string(i));
    log.AttachFile(nullptr);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(fs::file_size(entry.path()), limits.maxBytes) << entry.path();
    }
    // Directory order is unspecified; sorted, the plain name comes before its numbered siblings.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"roadhop.log", "roadhop.log.1", "roadhop.log.2"}));
    // Oldest first across the files, each line with its time and level; the oldest are gone.
    std::vector<std::string> all;
    for (const char* name : {"roadhop.log.2", "roadhop.log.1", "roadhop.log"})
        for (const std::string& line : LinesOf(Read(dir.path() / name))) all.push_back(line);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.back().find(" debug line 59"), std::string::npos) << all.back();
    EXPECT_EQ(Read(dir.path() / "roadhop.log.2").find("before the file"), std::string::npos);
    // The text after the last space is the line's number, so 58 must be followed by 59. A line
    // lost or written twice where one file gives way to the next breaks the step of one.
    for (size_t i = 1; i < all.size(); ++i) {
        const int previous = std::stoi(all[i - 1].substr(all[i - 1].rfind(' ') + 1));
        EXPECT_EQ(std::stoi(all[i].substr(all[i].rfind(' ') + 1)), previous + 1) << all[i];
    }

    // The next run starts a fresh file; the last run's is the first older one.
    const std::string lastRun = Read(path);
    auto next = LogFile::Open(path, limits, problem);
    ASSERT_TRUE(next);
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(Read(dir.path() / "roadhop.log.1"), lastRun);
}

TEST(LogFile, AFileThatCannotBeWrittenIsDroppedWithOneWarningAndTheLogGoesOn) {
    std::string problem;
    EXPECT_FALSE(LogFile::Open("/no/such/folder/roadhop.log", {}, problem));
    EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;

    Log log;
    log.SetEcho(false);
    // Opening /dev/full succeeds, so the failure first shows when lines are written, unlike the
    // missing folder above.
    log.AttachFile(LogFile::Open("/dev/full", {}, problem));  // every write: disk full
    log.Debug("one");
    log.Debug("two");
    int warnings = 0;
    // Each match adds 1, so a warning repeated for the second line would give 2.
    for (const Log::Line& line : log.Lines())
        warnings += line.level == Log::Level::Warning &&
                    line.text.find("Log file /dev/full cannot be written") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(log.Contains("two"));
}

}  // namespace
}  // namespace rh
