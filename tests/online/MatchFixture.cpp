/*
 * Builds a whole online match inside one process: asset files in a temporary folder, a room server
 * on loopback and one engine per device. Everything advances through Frame, which polls the server
 * and runs the engines in turn, so nothing moves unless a helper or test asks for frames. The
 * usual order is AddDevice twice, InOneRoom, EnterMatch, then StartRace or single calls to
 * SpawnCar. The first device creates the room and loads the level, and its race clock is the one
 * RunRaceFor follows.
 */
#include "tests/online/MatchFixture.h"

#include <chrono>

#include "online/MatchReferee.h"
#include "online/OnlineEventManager.h"
#include "online/OnlineGameManager.h"
#include "online/OnlineScoreManager.h"
#include "online/OnlineSpawnManager.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace rh::onlinetest {

namespace {

const char* kCar = R"({"name": "%s", "tag": "Player", "components": [{"type": "NetworkView"}]})";

// The marker is swapped by a plain string replace, not by printf. The template must keep its "%s",
// since replace throws when the search finds nothing.
std::string CarTemplate(const std::string& name) {
    std::string s = kCar;
    return s.replace(s.find("%s"), 2, name);
}

// Name and value go into the JSON unescaped, so they must hold no quotes or backslashes.
std::string TextObject(const std::string& name, const std::string& value, bool active = true) {
    return R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "components": [{"type": "Text", "fields": {"text": ")" + value + R"("}}]})";
}

}  // namespace

// The files must exist before AddDevice, which loads scene 0 at once. Each emoji folder gets a
// single entry, so a test can tell by name which one was shown.
void Match::SetUp() {
    assets.Write("scenes/0.json", R"({"objects": [{"name": "Menu"}]})");
    assets.Write("resources/Cars/Online/1.json", CarTemplate("Test Car 1"));
    assets.Write("resources/Cars/Online/3.json", CarTemplate("Test Car 3"));
    assets.Write("resources/Emojis/Win/Smile.json", R"({"name": "Smile"})");
    assets.Write("resources/Emojis/Lose/Frown.json", R"({"name": "Frown"})");
    assets.Write("resources/Online Maps/Map 1.json", R"({"name": "Map"})");
    WriteScene();
    ServerOptions options;
    options.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; Connect
    // asks the server for the number.
    options.port = 0;
    options.logLevel = ServerLogLevel::Error;
    server = std::make_unique<RoomServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
}

// Can be called again to replace scene 2, as long as no device has loaded it yet. The spawner's
// text carries its own trailing comma, so leaving it out still gives a valid list.
void Match::WriteScene(SceneParts parts) {
    std::string spawner;
    if (parts.spawner)
        spawner = R"({"name": "Spawn Manager", "components": [{"type": "OnlineSpawnManager",
            "fields": {"pos": ["@/Pos 0", "@/Pos 1"], "loadingTxt": "@/UI/Loading/Status"}}]},)";
    // Field values starting with "@/" are object paths, so renaming an object means changing them
    // and the paths in the tests. Coin and Win Place must agree with CoinPlace and kWinZ in the
    // header. The win box spans x -6 to 6, y 0 to 6 and z 598.5 to 601.5, so a car at (0, 3, 600)
    // or two units beside it is inside. Plank and Sign share a tilt of 20 degrees and differ by
    // tag, which lets a test see what a reset touches.
    assets.Write("scenes/2.json", R"({"objects": [
        {"name": "Hub", "components": [{"type": "OnlineEventManager"}]},
        {"name": "Game Manager", "components": [{"type": "OnlineGameManager", "fields": {
            "loadingPanel": "@/UI/Loading", "gameplayUI": "@/UI/Gameplay",
            "names": ["@/UI/Gameplay/Name 0", "@/UI/Gameplay/Name 1"],
            "playerScores": ["@/UI/Gameplay/Score 0", "@/UI/Gameplay/Score 1"],
            "connectionLostTxt": "@/UI/Final/Connection Lost"}}]},
        )" + spawner + R"(
        {"name": "Score Manager", "components": [{"type": "OnlineScoreManager", "fields": {
            "myScore": "@/UI/Gameplay/Coins", "timerTxt": "@/UI/Gameplay/Timer",
            "bonusTxt": "@/UI/Final/Bonus", "totalCoinTxt": "@/UI/Final/Total",
            "winTxt": "@/UI/Final/Win Title", "loseTxt": "@/UI/Final/Lose Title",
            "finalPanel": "@/UI/Final"}}]},
        {"name": "Emojis", "components": [{"type": "OnlineEmojiManager"}]},
        {"name": "Pos 0", "position": [-3, 3, 0]},
        {"name": "Pos 1", "position": [3, 3, 0]},
        {"name": "Root", "tag": "Root", "children": [
            {"name": "Plank", "tag": "Balance", "rotation": [0, 0, 20]},
            {"name": "Sign", "rotation": [0, 0, 20]}]},
        {"name": "Win Place", "position": [0, 0, 600], "children": [
            {"name": "Win", "tag": "Win", "components": [{"type": "BoxCollider", "fields": {
                "size": [12, 6, 3], "center": [0, 3, 0], "isTrigger": true}}]}]},
        {"name": "Coin", "tag": "Coin", "position": [0, 3, 40], "components": [
            {"type": "NetworkView", "fields": {"synchronize": false}}, {"type": "OnlineCoin"}]},
        {"name": "Windmill", "components": [
            {"type": "WNDRotator", "fields": {"rotationSpeed": [0, 1, 0]}}]},
        {"name": "UI", "children": [
            {"name": "Loading", "active": false, "children": [)" +
                                      TextObject("Status", "") + R"(]},
            {"name": "Gameplay", "children": [)" +
                                      TextObject("Name 0", "") + "," + TextObject("Score 0", "") +
                                      "," + TextObject("Name 1", "") + "," +
                                      TextObject("Score 1", "") + "," + TextObject("Coins", "") +
                                      "," + TextObject("Timer", "") + R"(]},
            {"name": "Final", "active": false, "children": [
                {"name": "Win Title", "active": false}, {"name": "Lose Title", "active": false},
                )" + TextObject("Bonus", "", false) +
                                      "," + TextObject("Total", "") + "," +
                                      TextObject("Connection Lost", "lost", false) + R"(]}]}]})");
}

// The save is filled before the scene loads, so components find it from their first frame. Devices
// are held by pointer, so the returned reference and the one kept by Record stay valid when the
// list grows.
Device& Match::AddDevice(const std::string& name, int car, int coins) {
    Settings settings;
    settings.Set("assets", assets.str());
    auto device = std::make_unique<Device>();
    device->engine = test::MakeEngine(settings);
    device->engine->assets().SetRoot(assets.str());
    auto& prefs = *device->engine->System<PlayerPrefs>();
    prefs.SetString("name", name);
    prefs.SetInt("Car", car);
    prefs.SetInt("Coin", coins);
    prefs.SetFloat("AdsTimer", 30.0f);
    EXPECT_TRUE(device->engine->LoadSceneNow(0));
    devices.push_back(std::move(device));
    return *devices.back();
}

NetClient& Match::Net(Device& d) {
    return *d.engine->System<NetClient>();
}

// Like the three finders below, it dereferences the result, so scene 2 must be loaded and must
// hold the component.
OnlineEventManager& Match::Hub(Device& d) {
    return *d.engine->FindObjectOfType<OnlineEventManager>();
}

OnlineGameManager& Match::Messages(Device& d) {
    return *d.engine->FindObjectOfType<OnlineGameManager>();
}

OnlineScoreManager& Match::Score(Device& d) {
    return *d.engine->FindObjectOfType<OnlineScoreManager>();
}

OnlineSpawnManager& Match::Spawner(Device& d) {
    return *d.engine->FindObjectOfType<OnlineSpawnManager>();
}

std::string Match::TextAt(Device& d, const std::string& path) {
    GameObject* go = d.engine->Find(path);
    Text* text = go ? go->GetComponent<Text>() : nullptr;
    // A missing object or text gives a marker with the path, so a failed comparison names the
    // culprit instead of crashing.
    return text ? text->text : "<no text at " + path + ">";
}

void Match::Frame(float dt) {
    for (auto& d : devices) {
        // Polling without waiting before every engine, not once per round, lets the server pass on
        // what one device sent before the next one runs.
        server->Poll(0);
        d->engine->RunFrame(dt);
    }
}

// The condition is tested before the first frame, so one that already holds costs none. The limit
// is in real time because network traffic does not follow game time.
bool Match::FramesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Frame();
    }
    return true;
}

void Match::FramesFor(float seconds) {
    // Adding a half rounds to the nearest frame: 0.2 s gives 12, even if the float product falls
    // just short of it.
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) Frame();
}

void Match::Connect(Device& d) {
    NetSettings s;
    s.address = "127.0.0.1";
    s.port = server->port();
    Net(d).Connect(s);
    // A failed ASSERT leaves this helper only; the calling test carries on. The same holds for the
    // other helpers.
    ASSERT_TRUE(FramesUntil([&] { return Net(d).IsConnected(); }));
}

void Match::InOneRoom() {
    Device& a = *devices[0];
    Device& b = *devices[1];
    Connect(a);
    Connect(b);
    Net(a).CreateRoom();
    // The room must exist before the second device looks for a random one to join.
    ASSERT_TRUE(FramesUntil([&] { return Net(a).InRoom(); }));
    Net(b).JoinRandomRoom();
    ASSERT_TRUE(FramesUntil([&] { return Net(b).InRoom() && Net(a).RoomPlayerCount() == 2; }));
}

void Match::EnterMatch() {
    // Set on both devices before the load, so that the second follows the first into the scene.
    for (auto& d : devices) Net(*d).SetAutomaticallySyncScene(true);
    Net(*devices[0]).LoadLevel(2);
    // The scene index is tested first because Messages would dereference null on a device still in
    // the menu. Recording comes last, as the hubs exist only from this scene on.
    ASSERT_TRUE(FramesUntil([&] {
        for (auto& d : devices)
            if (Scene(*d) != 2 || !Messages(*d).hasStarted()) return false;
        return true;
    }));
    for (auto& d : devices) Record(*d);
}

// Call once per loaded scene: a second call adds the listeners again, and each event would count
// twice.
void Match::Record(Device& d) {
    Device* device = &d;
    Hub(d).finishGame.AddListener([device](int i) { device->finishes.push_back(i); });
    Hub(d).startGame.AddListener([device] { ++device->startGames; });
    Hub(d).timeOver.AddListener([device](int) { ++device->timeOvers; });
}

}  // namespace rh::onlinetest

namespace rh::onlinetest {

GameObject* Match::SpawnCar(Device& d, const Vector3& at) {
    GameObject* car = Net(d).Instantiate("Cars/Online/1", at, Quaternion(1, 0, 0, 0));
    EXPECT_TRUE(car);
    const std::int32_t owner = Net(d).LocalActorNumber();
    // Looks for the owner's car on every engine, the sender's included. PlaceCar needs it there,
    // since it compares all copies.
    EXPECT_TRUE(FramesUntil([&] {
        for (auto& other : devices)
            if (!MatchReferee(*other->engine).CarOf(owner)) return false;
        return true;
    })) << "the car did not reach every device";
    return car;
}

void Match::PlaceCar(Device& d, const Vector3& at) {
    const std::int32_t owner = Net(d).LocalActorNumber();
    GameObject* car = MatchReferee(*d.engine).CarOf(owner);
    ASSERT_TRUE(car);
    // Moves only the owner's instance; the other devices must receive the position over the
    // network, within 0.01 units, before the helper returns.
    car->transform().SetPosition(at);
    ASSERT_TRUE(FramesUntil([&] {
        for (auto& other : devices) {
            GameObject* mirror = MatchReferee(*other->engine).CarOf(owner);
            if (!mirror || glm::length(mirror->transform().position() - at) > 0.01f) return false;
        }
        return true;
    })) << "the mirrors did not follow the car";
}

void Match::StartRace() {
    // All cars are spawned before any race starts. Spawning runs frames while it waits, so a
    // joined loop would give the first device's clock a head start.
    for (auto& d : devices) SpawnCar(*d, Vector3(0.0f, 3.0f, 0.0f));
    for (auto& d : devices) Hub(*d).startGame.Invoke();
}

// Counts from the clock's present value: at 3 s, a call with 20 runs to 23. Steps of 0.1 s need
// about 200 frames for that instead of 1200. The race must be running, since only its clock ends
// the loop.
void Match::RunRaceFor(double seconds) {
    const double until = Messages(*devices[0]).raceSeconds() + seconds;
    while (Messages(*devices[0]).raceSeconds() < until) Frame(0.1f);
}

}  // namespace rh::onlinetest
