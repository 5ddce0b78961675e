#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Settings.h"
#include "server/RoomServer.h"

namespace rh {
class GameObject;
class NetClient;
class OnlineCarHelper;
class OnlineEventManager;
class OnlineMyCarController;
class Rigidbody;
}  // namespace rh

namespace rh::onlinecar {

// One device's match scene as the car needs it: a long flat floor (top at y = 0), the hub,
// the flip button and the jump and flip sounds.
struct MatchDevice {
    explicit MatchDevice(Settings settings = {});
    ~MatchDevice();

    // Spawns "Cars/Online/<n>" at `at`: through the room when in one, else locally.
    GameObject* SpawnCar(int n = 1, const Vector3& at = {0, 1, 0});
    void Run(int frames, float dt = 1.0f / 60.0f);
    NetClient& net();

    std::unique_ptr<Engine> engine;
    OnlineEventManager* hub = nullptr;
};

OnlineMyCarController& ControllerOf(GameObject& car);
OnlineCarHelper& HelperOf(GameObject& car);
Rigidbody& BodyOf(GameObject& car);
// Some line of the engine's log holds `part`.
bool LogHas(Engine& engine, const std::string& part);

// A room server on a free loopback port and two devices in one room (a is the master).
struct TwoDevices {
    TwoDevices();
    ~TwoDevices();

    // One frame on each device, the server polled in between.
    void Frame();
    // Frames until `done` holds; false if it never does.
    bool FramesUntil(const std::function<bool()>& done);
    // The copy on `device` of the object with the view id of `original`, once it exists.
    GameObject* CopyOn(MatchDevice& device, GameObject& original);

    std::unique_ptr<RoomServer> server;
    MatchDevice a, b;
};

}  // namespace rh::onlinecar
