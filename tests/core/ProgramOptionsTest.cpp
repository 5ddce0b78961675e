/*
 * Starts the built programs as child processes and judges them from outside, by exit code and
 * printed text. One helper runs a program to its end within a time limit and hands back both. Two
 * tables feed it: help requests, which must end with 0, and unusable option values, which must end
 * with 2 and a line naming the option. Each row starts a process of its own, so rows do not affect
 * one another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// An exit code of -1 means that the program was still running when the wait ended.
struct Ran {
    int exitCode;
    std::string output;
};

// Runs a program built beside the tests to its end (they all stop at once on these options).
Ran RunProgram(const std::string& name, const std::vector<std::string>& args) {
    // Declared before the process so that it is destroyed after it. The output has to be read
    // before this function returns, because the file lies in this directory.
    test::TempDir dir;
    test::ChildProcess program(test::ChildProcess::Built(name), args, dir.path() / "output");
    // Up to 600 looks 50 ms apart give a program about 30 seconds; one that has ended is noticed
    // within a single pause.
    for (int i = 0; i < 600 && !program.Exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {program.Exited() ? program.exitCode() : -1, program.Output()};
}

TEST(ProgramOptions, EveryProgramHasHelp) {
    const struct {
        const char* program;
        const char* says;
    } cases[] = {
        {"roadhop", "usage: roadhop [options]"},
        {"roadhop-server", "usage: roadhop-server"},
        {"roadhop-drive", "usage: roadhop-drive --level L --car C"},
        {"roadhop-match-shots", "usage: roadhop-match-shots [--out DIR]"},
    };
    for (const auto& c : cases) {
        const Ran ran = RunProgram(c.program, {"--help"});
        EXPECT_EQ(ran.exitCode, 0) << c.program << "\n" << ran.output;
        EXPECT_NE(ran.output.find(c.says), std::string::npos) << c.program << "\n" << ran.output;
    }
}

TEST(ProgramOptions, OutOfRangeNumbersAreRefusedWithALineNamingThem) {
    // Many values sit just outside a limit: 65536 is one past the last port and 4294967296 one
    // past the last 32-bit seed. "0.05x" must be refused as a whole, not read as 0.05 with the
    // rest dropped. Where width and height are both bad, the expected line names the width. Each
    // text is only a part of the output, so the wording around it may change.
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"roadhop", {"--headless", "--frames", "-1"}, "--frames must be from 1 to 2147483647"},
        {"roadhop", {"--width", "-5", "--height", "50000"}, "--width must be from 320 to 8192"},
        {"roadhop-server", {"--port", "65536"}, "--port: not a port number: 65536"},
        {"roadhop-server", {"--idle-timeout", "-1"}, "--idle-timeout: expected 1 to 86400"},
        {"roadhop-drive", {"--level", "-1", "--car", "0"}, "--level needs a whole number from 0"},
        {"roadhop-drive",
         {"--level", "3", "--car", "1001"},
         "--car needs a whole number from 0 to"},
        {"roadhop-drive",
         {"--seed", "4294967296"},
         "--seed needs a whole number from 0 to 4294967295"},
        {"roadhop-drive", {"--seed", "-1"}, "--seed needs a whole number from 0"},
        {"roadhop-drive", {"--jobs", "0"}, "--jobs needs a whole number from 1 to 64"},
        {"roadhop-drive", {"--linger", "abc"}, "--linger needs a number of seconds from 0 to 60"},
        {"roadhop-drive", {"--linger", "61"}, "--linger needs a number of seconds from 0 to 60"},
        {"roadhop-drive", {"--drift-at", "-2"}, "--drift-at needs a number of seconds from 0"},
        {"roadhop-drive",
         {"--frame-time", "0.05x"},
         "--frame-time needs a number of seconds above 0"},
        {"roadhop-drive",
         {"--frame-time", "0.2"},
         "--frame-time needs a number of seconds above 0"},
        {"roadhop-drive", {"--levels", "1,x"}, "--levels needs levels like 0,5,150 from 0"},
        {"roadhop-drive", {"--cars", "2000"}, "--cars needs car numbers like 0,3 from 0 to 1000"},
        {"roadhop-drive", {"--seeds", "-3"}, "--seeds needs seeds like 1,2 from 0"},
        {"roadhop-drive", {"--level"}, "--level needs a whole number from 0"},
        {"roadhop-drive",
         {"--online", "--server", "127.0.0.1:70000"},
         "--server needs HOST or HOST:PORT with a port from 1 to 65535"},
        {"roadhop-match-shots", {"--out"}, "unknown or incomplete option \"--out\""},
    };
    for (const auto& c : cases) {
        const Ran ran = RunProgram(c.program, c.args);
        // Code 2 sets a refusal apart from a normal end with 0 and from the helper's -1 for a
        // program that started running instead of stopping.
        EXPECT_EQ(ran.exitCode, 2) << c.program << " " << c.args[0] << "\n" << ran.output;
        EXPECT_NE(ran.output.find(c.says), std::string::npos)
            << c.program << " " << c.args[0] << "\n"
            << ran.output;
    }
}

}  // namespace
}  // namespace rh
