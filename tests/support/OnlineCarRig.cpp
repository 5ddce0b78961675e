/*
 * Builds small online matches for tests: a device is an engine with a floor, the named scene
 * objects and an event manager, and a pair of devices shares a room on a local server. Nothing
 * advances by itself, so tests step frames, and the pair's waits are loops that step the server
 * and both devices until a condition holds.
 */
#include "tests/support/OnlineCarRig.h"

#include <chrono>
#include <stdexcept>

#include "online/OnlineCarHelper.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineMyCarController.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"
#include "tests/support/TestEngine.h"

namespace rh::onlinecar {

MatchDevice::MatchDevice(Settings settings) {
    engine = test::MakeEngine(settings);
    GameObject* floor = engine->CreateGameObject("Floor");
    // The box is 1 high and centred at -0.5, which puts its top at y = 0.
    floor->transform().SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(400.0f, 1.0f, 4000.0f));
    engine->CreateGameObject("Flip Btn")->AddComponent<Button>();
    engine->CreateGameObject("Jump SFX")->AddComponent<AudioSource>()->playOnAwake = false;
    engine->CreateGameObject("Flip SFX")->AddComponent<AudioSource>()->playOnAwake = false;
    hub = engine->CreateGameObject("Online Event Manager")->AddComponent<OnlineEventManager>();
    Run(1);
}

MatchDevice::~MatchDevice() = default;

NetClient& MatchDevice::net() {
    return *engine->System<NetClient>();
}

GameObject* MatchDevice::SpawnCar(int n, const Vector3& at) {
    const std::string path = "Cars/Online/" + std::to_string(n);
    // In a room the car is created through the network client; outside one it is a local object,
    // or null if the template does not load.
    if (net().InRoom()) return net().Instantiate(path, at, Quaternion(1, 0, 0, 0));
    const Template* t = engine->assets().Load<Template>(path);
    return t ? engine->Instantiate(*t, at, Quaternion(1, 0, 0, 0)) : nullptr;
}

void MatchDevice::Run(int frames, float dt) {
    test::RunFrames(*engine, frames, dt);
}

// These three accessors dereference the lookup unchecked, so the car must carry the component.
OnlineMyCarController& ControllerOf(GameObject& car) {
    return *car.GetComponent<OnlineMyCarController>();
}
OnlineCarHelper& HelperOf(GameObject& car) {
    return *car.GetComponent<OnlineCarHelper>();
}
Rigidbody& BodyOf(GameObject& car) {
    return *car.GetComponent<Rigidbody>();
}

bool LogHas(Engine& engine, const std::string& part) {
    for (const Log::Line& line : engine.log().Lines())
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

TwoDevices::TwoDevices() {
    ServerOptions options;
    // Port 0 lets the system pick a free port, so the real number is read from the server after
    // Start.
    options.port = 0;
    options.logLevel = ServerLogLevel::Error;
    server = std::make_unique<RoomServer>(options);
    std::string error;
    if (!server->Start(error)) throw std::runtime_error("room server: " + error);
    NetSettings s;
    s.port = server->port();
    a.net().Connect(s);
    b.net().Connect(s);
    if (!FramesUntil([&] { return a.net().IsConnected() && b.net().IsConnected(); }))
        throw std::runtime_error("devices did not connect");
    // The room has to exist before b asks for a random one. Waiting for a to count two players
    // makes sure both sides know of the join.
    a.net().CreateRoom();
    if (!FramesUntil([&] { return a.net().InRoom(); })) throw std::runtime_error("no room");
    b.net().JoinRandomRoom();
    if (!FramesUntil([&] { return b.net().InRoom() && a.net().RoomPlayerCount() == 2; }))
        throw std::runtime_error("b did not join a's room");
}

TwoDevices::~TwoDevices() = default;

// The server is polled before each device runs, so what a sent in its frame can be handled before
// b's turn.
void TwoDevices::Frame() {
    server->Poll(0);
    a.Run(1);
    server->Poll(0);
    b.Run(1);
}

bool TwoDevices::FramesUntil(const std::function<bool()>& done) {
    // A guard against a hang on a loaded machine, not a measure of anything.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before stepping, so one that already holds costs no frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        Frame();
    }
    return true;
}

GameObject* TwoDevices::CopyOn(MatchDevice& device, GameObject& original) {
    const std::int32_t id = original.GetComponent<NetworkView>()->ViewId();
    NetworkView* copy = nullptr;
    // The result can be ignored: on a timeout `copy` is still null, and the caller gets null.
    FramesUntil([&] { return (copy = device.net().FindView(id)) != nullptr; });
    return copy ? &copy->gameObject() : nullptr;
}

}  // namespace rh::onlinecar
