#include "app/GameSetup.h"

#include <chrono>

#include "game/GameComponents.h"
#include "game/GameSettings.h"
#include "garage/GarageComponents.h"
#include "online/OnlineComponents.h"
#include "platform/PlatformSetup.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/net/NetClient.h"
#include "server/EmbeddedRoomServer.h"
#include "services/ServicesComponents.h"
#include "track/TrackComponents.h"
#include "vehicle/VehicleComponents.h"

namespace rh {

std::unique_ptr<Engine> CreateGameEngine(const Settings& settings) {
    auto engine = std::make_unique<Engine>(settings);
    AddPlatformSystems(*engine);
    // With no "server" setting, online play runs against a room server inside the game, which
    // also serves the remote configuration.
    if (NetClient* net = engine->System<NetClient>()) {
        ServerOptions options;
        options.configPath =
            settings.Get("embedded-config", engine->assets().root() + "/remote-config.json");
        net->SetEmbeddedServerFactory(EmbeddedRoomServer::Factory(options));
    }
    RegisterAllComponents(engine->registry());
    // The player's sound mix, window and keys, as saved.
    GameSettings(*engine).ApplySaved();
    return engine;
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
    const bool headless = engine.settings().GetBool("headless");
    const float fixedFrame = engine.settings().GetFloat("frame-time", 1.0f / 60.0f);
    auto last = std::chrono::steady_clock::now();
    for (long n = 0; (frames < 0 || n < frames) && !engine.QuitRequested(); ++n) {
        float dt = fixedFrame;
        if (!headless) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (n == 0) dt = fixedFrame;
        }
        engine.RunFrame(dt);
    }
    return 0;
}

}  // namespace rh
