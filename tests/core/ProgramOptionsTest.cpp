/*
 * Checks the command lines of the built programs from outside: each case starts a real child
 * process, waits for it to end and looks at its exit status and captured output. Help must end
 * with status 0, a refused option with status 2 and a single line of text. Expected texts are
 * searched for as substrings, so a case fixes only the part of a message that it spells out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

struct Ran {
    int exitCode;
    std::string output;
};

// Runs a program built beside the tests to its end (they all stop at once on these options).
Ran RunProgram(const std::string& name, const std::vector<std::string>& args) {
    // Declared before the child so that it is destroyed after it: the child's output file lies in
    // this directory.
    test::TempDir dir;
    test::ChildProcess program(test::ChildProcess::Built(name), args, dir.path() / "output");
    // Polls at most 600 times, 50 ms apart, so a program that hangs costs about 30 s instead of
    // blocking the whole test run.
    for (int i = 0; i < 600 && !program.Exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop may have ended by its count, so the exit is asked for again. A program still
    // running gives -1, which matches neither of the statuses 0 and 2 that the tests expect.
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
        {"roadhop-match-shots", "usage: roadhop-match-shots [--out DIR"},
    };
    for (const auto& c : cases) {
        const Ran ran = RunProgram(c.program, {"--help"});
        EXPECT_EQ(ran.exitCode, 0) << c.program << "\n" << ran.output;
        EXPECT_NE(ran.output.find(c.says), std::string::npos) << c.program << "\n" << ran.output;
    }
}

// A refused option: exit status 2 and one line, naming the option and what it takes. Every
// program takes --key=value as well as --key value.
TEST(ProgramOptions, BadOptionsAreRefusedInOneLineNamingTheRange) {
    // Several rows sit one step past a limit: port 65536, car 6, and seed 4294967296, which no
    // longer fits 32 bits. Rows such as --frames -1 need the negative number to be taken as the
    // option's value, not as another option. Where the expected text stops after "from 0" or "to",
    // the rest of the range may change without touching the row. The row with both --width and
    // --height still expects one line, about the width.
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"roadhop", {"--headless", "--frames", "-1"}, "--frames needs a whole number from 1 to"},
        {"roadhop",
         {"--width", "-5", "--height", "50000"},
         "--width needs a whole number from 600"},
        {"roadhop", {"--width=abc"}, "--width needs a whole number from 600 to 2560, not \"abc\""},
        {"roadhop", {"--bogus"}, "unknown option --bogus"},
        {"roadhop-server", {"--port", "65536"}, "--port: expected 0 to 65535, got 65536"},
        {"roadhop-server", {"--port=x"}, "--port: expected 0 to 65535, got x"},
        {"roadhop-server", {"--idle-timeout", "-1"}, "--idle-timeout: expected 1 to 86400"},
        {"roadhop-server", {"--bogus"}, "unknown option --bogus"},
        {"roadhop-drive", {"--level", "-1", "--car", "0"}, "--level needs a whole number from 0"},
        {"roadhop-drive",
         {"--level", "3", "--car", "99"},
         "--car needs a whole number from 0 to 5, not \"99\""},
        {"roadhop-drive", {"--level=3", "--car=6"}, "--car needs a whole number from 0 to 5"},
        {"roadhop-drive", {"--cars=0,6"}, "--cars needs car numbers like 0,3 from 0 to 5"},
        {"roadhop-drive", {"--park=1"}, "--park takes no value"},
        {"roadhop-drive", {"--name="}, "--name needs a value"},
        {"roadhop-drive",
         {"--seed", "4294967296"},
         "--seed needs a whole number from 0 to 4294967295"},
        {"roadhop-drive", {"--seed", "-1"}, "--seed needs a whole number from 0"},
        {"roadhop-drive", {"--jobs", "0"}, "--jobs needs a whole number from 1 to 64"},
        {"roadhop-drive", {"--linger", "abc"}, "--linger needs a number of seconds from 0 to 60"},
        {"roadhop-drive", {"--linger=61"}, "--linger needs a number of seconds from 0 to 60"},
        {"roadhop-drive", {"--drift-at", "-2"}, "--drift-at needs a number of seconds from 0"},
        {"roadhop-drive",
         {"--frame-time", "0.05x"},
         "--frame-time needs a number of seconds above 0"},
        {"roadhop-drive",
         {"--frame-time", "0.2"},
         "--frame-time needs a number of seconds above 0"},
        {"roadhop-drive", {"--levels", "1,x"}, "--levels needs levels like 0,5,150 from 0"},
        {"roadhop-drive", {"--seeds", "-3"}, "--seeds needs seeds like 1,2 from 0"},
        {"roadhop-drive", {"--level"}, "--level needs a whole number from 0"},
        {"roadhop-drive",
         {"--online", "--server=127.0.0.1:70000"},
         "--server needs HOST or HOST:PORT with a port from 1 to 65535"},
        {"roadhop-match-shots", {"--out"}, "unknown or incomplete option \"--out\""},
    };
    for (const auto& c : cases) {
        const Ran ran = RunProgram(c.program, c.args);
        // The trace shows only the first argument, so each row must have at least one; the output
        // added to it shows what the program really said.
        SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + "\n" + ran.output);
        EXPECT_EQ(ran.exitCode, 2);
        EXPECT_NE(ran.output.find(c.says), std::string::npos);
        // Counting newlines makes the message end its line and rules out a usage text or a second
        // complaint after it.
        EXPECT_EQ(std::count(ran.output.begin(), ran.output.end(), '\n'), 1) << "one line";
    }
}

// --key=value reaches the same place as --key value (a driver run that ends at once: level 0,
// a car, and the end of the countdown far off is not waited for; the parse is what counts).
TEST(ProgramOptions, KeyEqualsValueIsTakenEverywhere) {
    // RunProgram needs a program that ends by itself, which --help provides: the server is not
    // left listening.
    const Ran server = RunProgram("roadhop-server", {"--port=0", "--max-rooms=2", "--help"});
    EXPECT_EQ(server.exitCode, 0) << server.output;
    // Status 0 is expected although the directory is not one that should exist, so the result must
    // not depend on writing there.
    const Ran shots = RunProgram("roadhop-match-shots", {"--out=/nonexistent/x", "--help"});
    EXPECT_EQ(shots.exitCode, 0) << shots.output;
    // Car 5 is the highest number accepted; the refusal table above has 6 turned down.
    const Ran drive = RunProgram("roadhop-drive", {"--level=0", "--car=5", "--seed=1", "--help"});
    EXPECT_EQ(drive.exitCode, 0) << drive.output;
}

}  // namespace
}  // namespace rh
