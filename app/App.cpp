/*
 * Maps the command line to an exit status: 2 for options that do not parse, 1 when the asset check
 * finds errors or the first scene fails to load, 0 otherwise. Parsing comes first because the help
 * text, the asset check and the played game all take their settings from it.
 */
#include "app/App.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameSetup.h"
#include "platform/assets/AssetChecker.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/core/Engine.h"

namespace rh {

namespace {
int CheckAssets(Engine& engine) {
    AssetChecker checker(engine);
    const std::vector<std::string> errors = checker.CheckAll();
    for (const std::string& e : errors) std::printf("%s\n", e.c_str());
    std::printf("%d files checked, %zu bad\n", checker.filesChecked(), errors.size());
    return errors.empty() ? 0 : 1;
}
}  // namespace

int RunApp(int argc, char** argv) {
    CommandLine cli;
    std::string error;
    if (!cli.Parse(argc, argv, error)) {
        std::fprintf(stderr, "roadhop: %s (roadhop --help lists the options)\n", error.c_str());
        return 2;
    }
    if (cli.help) {
        std::printf("%s", cli.Help().c_str());
        return 0;
    }
    if (cli.checkAssets) {
        cli.settings.Set("headless", "1");
        cli.settings.Set("quiet", "1");
        // The temporary engine lives until the whole return expression is done, so the checker's
        // reference stays valid throughout.
        return CheckAssets(*CreateGameEngine(cli.settings));
    }
    std::unique_ptr<Engine> engine = CreateGameEngine(cli.settings);
    AttachLogFile(*engine);
    engine->log().Info("assets from " + engine->assets().root());
    if (!engine->LoadSceneNow(cli.scene)) return 1;
    return RunLoop(*engine, cli.frames);
}

}  // namespace rh
