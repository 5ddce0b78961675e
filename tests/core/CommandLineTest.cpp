#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

bool Parse(std::vector<std::string> args, CommandLine& cli, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("roadhop")};
    for (auto& a : args) argv.push_back(a.data());
    return cli.Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(CommandLine, OptionsLandInSettingsAndBadValuesAreRefused) {
    CommandLine ok;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--scene", "1", "--frames=90", "--data-dir", "/tmp/x"}, ok, error))
        << error;
    EXPECT_EQ(ok.scene, 1);
    EXPECT_EQ(ok.frames, 90);
    EXPECT_TRUE(ok.settings.GetBool("headless"));
    EXPECT_EQ(ok.settings.Get("data-dir"), "/tmp/x");

    struct Case {
        std::vector<std::string> args;
        const char* mustSay;
    } cases[] = {
        {{"--frames", "abc"}, "--frames needs a whole number"},
        {{"--scene", "7"}, "--scene must be 0, 1 or 2"},
        {{"--frame-time", "0"}, "--frame-time needs a number of seconds above 0"},
        {{"--config-timeout", "soon"}, "--config-timeout needs a number of seconds above 0"},
        {{"--embedded-port", "80a"}, "--embedded-port needs a whole number"},
        {{"--seed"}, "--seed needs N"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--data-dir=", "--headless"}, "--data-dir= needs DIR after the ="},
        {{"--headless=0"}, "--headless takes no value"},
        {{"--scene", "4294967297"}, "--scene needs a whole number from -2147483648 to 2147483647"},
        {{"--frames", "99999999999"}, "--frames needs a whole number from"},
        {{"--seed", "-9223372036854775809"}, "--seed needs a whole number from"},
        {{"--script", "/tmp"}, "--script /tmp is a folder"},
        {{"--script", "/no/such/script"}, "--script /no/such/script: no such file"},
        {{"--safe-area", "nan,0,100,100"}, "--safe-area needs X,Y,W,H as finite pixels"},
        {{"--safe-area", "0,0,inf,100"}, "--safe-area needs X,Y,W,H as finite pixels"},
    };
    for (const Case& c : cases) {
        CommandLine cli;
        std::string err;
        EXPECT_FALSE(Parse(c.args, cli, err)) << c.mustSay;
        EXPECT_NE(err.find(c.mustSay), std::string::npos) << err;
    }
    for (const char* listed : {"--data-dir DIR", "--server HOST:PORT", "--config-url URL",
                               "--config-timeout SECONDS", "--embedded-port PORT",
                               "--embedded-config FILE"})
        EXPECT_NE(CommandLine::Help().find(listed), std::string::npos) << listed;
}

TEST(CommandLine, EndlessScriptIsRefusedAndTheGameGoesOn) {
    Settings s;
    s.Set("script", "/dev/urandom");
    auto engine = test::MakeEngine(s);
    EXPECT_TRUE(
        engine->log().Contains("Script /dev/urandom is larger than 8 MiB"));
    test::RunFrames(*engine, 3);
    EXPECT_FALSE(engine->QuitRequested());
}

}  // namespace
}  // namespace rh
