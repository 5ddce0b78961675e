/*
 * Runs the built game as a child process and compares what reaches its console with what reaches
 * its log file. One run uses the default output, where the console may hold only warnings and
 * errors, and a second adds --verbose, which brings the debug lines to the console too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/LogFile.h"
#include "platform/prefs/PlayerPrefs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// An exit code of -1 also stands for a game that had not exited when the wait ran out.
struct GameRun {
    int exitCode = -1;
    std::string console, file;
};

// The game itself, headless at level 150 for two seconds of frames, on a fresh data folder.
GameRun PlayLevel150(const std::vector<std::string>& extra) {
    test::TempDir data;
    // Written before the child starts, so the game finds level 150 in its data folder.
    PlayerPrefs(data.path() / PlayerPrefs::kFileName).SetInt("Level", 150);
    std::vector<std::string> args{"--headless", "--scene",    "1",       "--frames",
                                  "120",        "--data-dir", data.str()};
    args.insert(args.end(), extra.begin(), extra.end());
    test::ChildProcess game(test::ChildProcess::Built("roadhop"), args, data.path() / "console");
    // Polls for at most 1200 x 50 ms, about a minute plus overhead, so a hung game fails the exit
    // code check instead of blocking the test.
    for (int i = 0; i < 1200 && !game.Exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(data.path() / LogFile::kFileName);
    std::stringstream file;
    file << in.rdbuf();
    return {game.Exited() ? game.exitCode() : -1, game.Output(), file.str()};
}

TEST(QuietConsole, APlainLevel150RunShowsOnlyWarningsAndErrorsAndFilesEverything) {
    const GameRun plain = PlayLevel150({});
    ASSERT_EQ(plain.exitCode, 0) << plain.console;
    std::stringstream console(plain.console);
    // rfind with position 0 matches only at the start of the line.
    for (std::string line; std::getline(console, line);)
        EXPECT_TRUE(line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0) << line;
    // The debug lines are all in the file, with their level.
    EXPECT_NE(plain.file.find(" debug Car Helper Found\n"), std::string::npos);
    EXPECT_NE(plain.file.find(" info scene 1 loaded\n"), std::string::npos);

    const GameRun verbose = PlayLevel150({"--verbose"});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.console;
    EXPECT_NE(verbose.console.find("\nCar Helper Found\n"), std::string::npos);
}

}  // namespace
}  // namespace rh
