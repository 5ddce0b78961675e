/*
 * These tests feed argument lists to the command-line parser and check the settings it fills, the
 * exact wording of its refusals and the text of its help. A small helper builds the argument array
 * as main would receive it, and each case starts from a fresh parser so no earlier option lingers.
 * Refused values and accepted limits are kept in separate tables that together pin both sides of a
 * range. The last test goes past parsing and starts an engine with unusable script files, which
 * must be logged without ending the game.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Puts a program name first, as main gets it, so the options start at index 1. The list is taken
// by value because argv needs writable characters, and those pointers last until this function
// returns.
bool Parse(std::vector<std::string> args, CommandLine& cli, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("roadhop")};
    for (auto& a : args) argv.push_back(a.data());
    return cli.Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(CommandLine, OptionsLandInSettingsAndBadValuesAreRefused) {
    CommandLine ok;
    std::string error;
    // Mixes the two ways of giving a value, "--scene 1" and "--frames=90", with a flag that takes
    // none.
    ASSERT_TRUE(
        Parse({"--headless", "--scene", "1", "--frames=90", "--data-dir", "/tmp/x"}, ok, error))
        << error;
    EXPECT_EQ(ok.scene, 1);
    EXPECT_EQ(ok.frames, 90);
    EXPECT_TRUE(ok.settings.GetBool("headless"));
    EXPECT_EQ(ok.settings.Get("data-dir"), "/tmp/x");

    // The expected text is matched as a part of the error, so some rows stop early. Several rows
    // aim at one trap: 4294967297 is 2^32 + 1 and would become a valid scene 1 if cut to 32 bits,
    // -9223372036854775809 is one below the smallest 64-bit number, and "--data-dir=" must not
    // take the next option as its value.
    struct Case {
        std::vector<std::string> args;
        const char* mustSay;
    } cases[] = {
        // A wrong number, a number out of range or not a number at all: the option's own range.
        {{"--frames", "abc"}, "--frames needs a whole number from 1 to 2147483647, not \"abc\""},
        {{"--scene", "7"}, "--scene needs a whole number from 0 to 2, not \"7\""},
        {{"--scene", "x"}, "--scene needs a whole number from 0 to 2, not \"x\""},
        {{"--width", "wide"}, "--width needs a whole number from 600 to 2560, not \"wide\""},
        {{"--frame-time", "0"}, "--frame-time needs a number of seconds above 0"},
        {{"--config-timeout", "soon"}, "--config-timeout needs a number of seconds above 0"},
        {{"--embedded-port", "80a"}, "--embedded-port needs a whole number from 1 to 65535"},
        {{"--seed"}, "--seed needs N"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--data-dir=", "--headless"}, "--data-dir= needs DIR after the ="},
        {{"--headless=0"}, "--headless takes no value"},
        {{"--scene", "4294967297"}, "--scene needs a whole number from 0 to 2"},
        {{"--frames", "99999999999"}, "--frames needs a whole number from"},
        {{"--seed", "-9223372036854775809"}, "--seed needs a whole number from"},
        {{"--script", "/tmp"}, "--script /tmp is a folder"},
        {{"--script", "/no/such/script"}, "--script /no/such/script: no such file"},
        {{"--safe-area", "nan,0,100,100"}, "--safe-area needs X,Y,W,H as finite pixels"},
        {{"--safe-area", "0,0,inf,100"}, "--safe-area needs X,Y,W,H as finite pixels"},
        // Numbers that fit 32 bits but mean nothing for their option.
        {{"--frames", "-1"}, "--frames needs a whole number from 1 to 2147483647, not \"-1\""},
        {{"--frames=0"}, "--frames needs a whole number from 1 to 2147483647, not \"0\""},
        {{"--width", "-5", "--height", "600"}, "--width needs a whole number from 600 to 2560"},
        {{"--width", "800", "--height", "50000"}, "--height needs a whole number from 600 to"},
        // The window-size rule: each side in range is not enough.
        {{"--width", "600", "--height", "600"},
         "--width and --height make a window of 600 x 600; it must be 800 x 600 to 2560 x 1440"},
        {{"--width", "2560", "--height", "2560"}, "make a window of 2560 x 2560"},
        {{"--width", "700"}, "make a window of 700 x 720"},
        {{"--embedded-port", "0"}, "--embedded-port needs a whole number from 1 to 65535"},
        {{"--embedded-port", "65536"}, "--embedded-port needs a whole number from 1 to 65535"},
        {{"--frame-time", "2"}, "--frame-time needs a number of seconds above 0 and at most 1"},
        {{"--frame-time", "nan"}, "--frame-time needs a number of seconds above 0 and at most 1"},
        {{"--config-timeout", "601"},
         "--config-timeout needs a number of seconds above 0 and at most 600, not \"601\""},
        {{"--connect-timeout", "61"},
         "--connect-timeout needs a number of seconds above 0 and at most 60, not \"61\""},
        {{"--ads-duration", "-1"},
         "--ads-duration needs a number of seconds from 0 and at most 600, not \"-1\""},
        {{"--server", "example.org:0"}, "--server needs HOST or HOST:PORT with a port from 1 to"},
        {{"--server", "example.org:70000"}, "--server needs HOST or HOST:PORT"},
        {{"--server", ":27850"}, "--server needs HOST or HOST:PORT"},
        {{"--ads-test-mode", "yes"}, "--ads-test-mode must be 0 or 1, not \"yes\""},
    };
    for (const Case& c : cases) {
        CommandLine cli;
        std::string err;
        EXPECT_FALSE(Parse(c.args, cli, err)) << c.mustSay;
        EXPECT_NE(err.find(c.mustSay), std::string::npos) << err;
    }
    // Looks for samples of both options and keys, so the help has to cover the controls as well as
    // the switches.
    for (const char* listed :
         {"--data-dir DIR", "--server HOST:PORT", "--config-url URL", "--config-timeout SECONDS",
          "--embedded-port PORT", "--embedded-config FILE", "Keys:", "W / right trigger drives",
          "Alt+Enter", "Escape / Start pauses", "B / east buys", "O saves a screenshot"})
        EXPECT_NE(CommandLine().Help().find(listed), std::string::npos) << listed;
}

// The counterpart of the refusals above: the end values themselves must pass. The window size may
// also stand upright, so 600 x 800 is accepted although 600 x 600 is not. A side given alone is
// checked together with the default for the other, which is why width 960 passes and 700, paired
// with 720, does not.
TEST(CommandLine, EveryRangeTakesItsEnds) {
    const std::vector<std::string> cases[] = {
        {"--frames", "1"},
        {"--frames", "2147483647"},
        {"--width", "960"},
        {"--width", "2560"},
        {"--height", "600"},
        {"--height", "1440"},
        {"--width", "600", "--height", "800"},
        {"--width", "1440", "--height", "2560"},
        {"--width", "800", "--height", "600"},
        {"--width", "2560", "--height", "1440"},
        {"--scene", "0"},
        {"--scene", "2"},
        {"--embedded-port", "1"},
        {"--embedded-port", "65535"},
        {"--frame-time", "1"},
        {"--frame-time", "0.001"},
        {"--config-timeout", "600"},
        {"--ads-duration", "0"},
        {"--ads-duration", "600"},
        {"--server", "localhost"},
        {"--server", "10.1.2.3:65535"},
        {"--ads-test-mode", "0"},
    };
    for (const auto& args : cases) {
        CommandLine cli;
        std::string error;
        // For a row with two options this prints the first option's name and the last value; the
        // error text tells which one was refused.
        EXPECT_TRUE(Parse(args, cli, error)) << args[0] << " " << args.back() << ": " << error;
    }
}

TEST(CommandLine, HelpNamesTheDataFolderThisRunWouldUse) {
    CommandLine given;
    std::string error;
    // Asking for help still counts as a successful parse. The text is then taken from the same
    // object, since it depends on the folder just given.
    ASSERT_TRUE(Parse({"--data-dir", "/srv/games/roadhop-data", "--help"}, given, error));
    // The line break in the expected text pins the end of the path, so a folder with something
    // appended would not match.
    EXPECT_NE(given.Help().find("are in /srv/games/roadhop-data\n"), std::string::npos)
        << given.Help();

    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. After that, old is just
    // a sign of whether the variable was set.
    const std::string saved = old ? old : "";
    // The final 1 overwrites a value that is already there. Without --data-dir the folder becomes
    // this one plus "roadhop".
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    CommandLine fallback;
    ASSERT_TRUE(Parse({"--help"}, fallback, error));
    EXPECT_NE(fallback.Help().find("are in /xdg/data/roadhop\n"), std::string::npos)
        << fallback.Help();
    // A variable that was unset is removed again rather than left empty, so later tests in this
    // process see the environment as it was.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(CommandLine, EndlessOrHugeScriptIsRefusedAndTheGameGoesOn) {
    test::TempDir dir;
    // 9 MiB of one character, so the size is what gets it refused.
    dir.Write("huge.script", std::string(9u << 20, '#'));
    const std::string huge = (dir.path() / "huge.script").string();
    // The device has no end, so it must be turned down by its kind and not by reading up to the
    // size limit.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/urandom", "Script /dev/urandom is not a regular file (a device)"},
        {huge, "Script " + huge + " is larger than 8 MiB"},
    };
    for (const auto& [file, line] : cases) {
        SCOPED_TRACE(file);
        Settings s;
        s.Set("script", file);
        auto engine = test::MakeEngine(s);
        // The refusal is logged while the engine is being made. The frames after it show that a
        // bad script does not ask the game to quit.
        EXPECT_TRUE(engine->log().Contains(line));
        test::RunFrames(*engine, 3);
        EXPECT_FALSE(engine->QuitRequested());
    }
}

}  // namespace
}  // namespace rh
