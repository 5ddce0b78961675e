/*
 * Assembles a ready engine from settings and drives it frame by frame. CreateGameEngine adds the
 * platform systems first, because the later steps look them up, then registers the component
 * classes and applies the player's saved settings. AttachLogFile is a separate step for callers
 * that want a log on disk, and it needs an engine whose preferences already have a path. RunLoop
 * either hands the engine to the browser or loops here until it is told to stop.
 */
#include "app/GameSetup.h"

#include <chrono>
#include <filesystem>

#include "game/GameComponents.h"
#include "game/GameSettings.h"
#include "game/PlayerControls.h"
#include "garage/GarageComponents.h"
#include "online/OnlineComponents.h"
#include "platform/PlatformSetup.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/LogFile.h"
#include "platform/input/InputSystem.h"
#include "platform/net/NetClient.h"
#include "platform/prefs/PlayerPrefs.h"
#ifdef __EMSCRIPTEN__
#include "app/BrowserLoop.h"
#else
#include "server/EmbeddedRoomServer.h"
#endif
#include "services/ServicesComponents.h"
#include "track/TrackComponents.h"
#include "vehicle/VehicleComponents.h"

namespace rh {

#ifndef __EMSCRIPTEN__
namespace {
Log::Level GameLogLevel(ServerLogLevel level) {
    switch (level) {
        case ServerLogLevel::Debug:
            return Log::Level::Debug;
        case ServerLogLevel::Info:
            return Log::Level::Info;
        case ServerLogLevel::Warning:
            return Log::Level::Warning;
        case ServerLogLevel::Error:
            return Log::Level::Error;
    }
    // Reached only by a value outside the four enumerators; such a line is logged as an error so
    // that it is not lost among the quieter levels.
    return Log::Level::Error;
}
}  // namespace
#endif

std::unique_ptr<Engine> CreateGameEngine(const Settings& settings) {
    auto engine = std::make_unique<Engine>(settings);
    AddPlatformSystems(*engine);
#ifndef __EMSCRIPTEN__
    // With no "server" setting, online play runs against a room server inside the game, which
    // also serves the remote configuration. A page cannot listen, so the browser build has none.
    if (NetClient* net = engine->System<NetClient>()) {
        ServerOptions options;
        // The fallback path is built from the engine's own asset root, so it follows whatever
        // folder the engine settled on.
        options.configPath =
            settings.Get("embedded-config", engine->assets().root() + "/remote-config.json");
        Log& log = engine->log();
        // The callback keeps a reference to the engine's log, not a copy, so a server made by this
        // factory must not log after the engine is gone.
        net->SetEmbeddedServerFactory(EmbeddedRoomServer::Factory(
            options, [&log](ServerLogLevel level, const std::string& line) {
                log.Write(GameLogLevel(level), "embedded server: " + line);
            }));
    }
#endif
    RegisterAllComponents(engine->registry());
    // A stored input definition is checked against the actions the game reads.
    if (InputSystem* input = engine->System<InputSystem>()) PlayerControls::ExpectActions(*input);
    // The player's sound mix, window and keys, as saved.
    GameSettings(*engine).ApplySaved();
    return engine;
}

void AttachLogFile(Engine& engine) {
    const PlayerPrefs* prefs = engine.System<PlayerPrefs>();
    // Preferences kept in memory only: no folder of this run's own to write into.
    if (!prefs || prefs->path().empty()) return;
    // The log sits beside the preferences file, so it follows the folder those preferences ended
    // up in.
    const std::filesystem::path path = prefs->path().parent_path() / LogFile::kFileName;
    std::string problem;
    // A log that cannot be opened is not fatal: the game goes on with a warning.
    if (auto file = LogFile::Open(path, LogFile::Limits{}, problem))
        engine.log().AttachFile(std::move(file));
    else
        engine.log().Warning("Log file " + path.string() + " cannot be opened (" + problem +
                             "); the log goes to the console only");
}

void RegisterAllComponents(ComponentRegistry& registry) {
    RegisterPlatformComponents(registry);
    RegisterGameComponents(registry);
    RegisterTrackComponents(registry);
    RegisterVehicleComponents(registry);
    RegisterGarageComponents(registry);
    RegisterServicesComponents(registry);
    RegisterOnlineComponents(registry);
}

int RunLoop(Engine& engine, long frames) {
#ifdef __EMSCRIPTEN__
    BrowserLoop::Run(engine, frames);
    return 0;
#endif
    const bool headless = engine.settings().GetBool("headless");
    // Also the length of the first frame in a window, where no earlier frame exists to measure
    // from.
    const float fixedFrame = engine.settings().GetFloat("frame-time", 1.0f / 60.0f);
    auto last = std::chrono::steady_clock::now();
    // A negative count never ends the loop by itself. With 3, frames 0, 1 and 2 run; a quit
    // request is noticed between frames, not inside one.
    for (long n = 0; (frames < 0 || n < frames) && !engine.QuitRequested(); ++n) {
        float dt = fixedFrame;
        if (!headless) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            // Updated on frame 0 as well, though that frame's measured time is replaced, so frame
            // 1 measures from the start of frame 0 and not from before the loop.
            last = now;
            if (n == 0) dt = fixedFrame;
        }
        engine.RunFrame(dt);
    }
    return 0;
}

}  // namespace rh
