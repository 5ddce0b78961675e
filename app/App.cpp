#include "app/App.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "platform/core/Engine.h"

namespace rh {

int RunApp(int argc, char** argv) {
    CommandLine cli;
    std::string error;
    if (!cli.Parse(argc, argv, error)) {
        std::fprintf(stderr, "roadhop: %s\n%s", error.c_str(), CommandLine::Help().c_str());
        return 2;
    }
    if (cli.help) {
        std::printf("%s", CommandLine::Help().c_str());
        return 0;
    }
    std::unique_ptr<Engine> engine = CreateGameEngine(cli.settings);
    if (!engine->LoadSceneNow(cli.scene)) return 1;
    return RunLoop(*engine, cli.frames);
}

}  // namespace rh
