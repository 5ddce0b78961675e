/*
 * Runs a whole engine with its NetClient against a real RoomServer in the same process and checks
 * what game code sees when a network call goes wrong. The fixture writes a small set of assets to
 * a temporary folder, starts the server, then points the engine at both. Each Frame polls the
 * server and then steps the engine, so a test asks for something and runs frames until the effect
 * shows. CallbackLog sits in the loaded scene and records the connection callbacks in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetBehaviour.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "server/RoomServer.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Writes down the callbacks it gets, in order.
class CallbackLog : public NetBehaviour {
public:
    std::vector<std::string> seen;
    void OnConnectedToMaster() override { seen.push_back("connected"); }
    void OnDisconnected(const std::string&) override { seen.push_back("disconnected"); }
};

class ServiceFaults : public ::testing::Test {
protected:
    // The order matters: the server starts on port 0, which lets the system choose, so the
    // settings can only be filled in once it runs. CallbackLog must be registered before scene 0,
    // which names it, is loaded.
    void SetUp() override {
        // A template path past the wire format's 256 bytes, for a spawn the encoder refuses.
        longPath = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(60, 'c');
        // The long path, 262 characters, gets a real template as well, so its refusal cannot be
        // blamed on a missing asset.
        for (const std::string& path : {std::string("Cars/Online/1"), longPath})
            assets.Write("resources/" + path + ".json",
                         R"({"name": "Spawned Car", "components": [{"type": "NetworkView"}]})");
        assets.Write("scenes/0.json", R"({"objects": [
            {"name": "Probe", "components": [{"type": "CallbackLog"}]}]})");
        ServerOptions options;
        options.port = 0;
        options.logLevel = ServerLogLevel::Error;
        server = std::make_unique<RoomServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;

        Settings settings;
        settings.Set("assets", assets.str());
        settings.Set("server", "127.0.0.1:" + std::to_string(server->port()));
        engine = test::MakeEngine(settings);
        engine->registry().Register<CallbackLog>("CallbackLog");
        ASSERT_TRUE(engine->LoadSceneNow(0));
    }

    NetClient& net() { return *engine->System<NetClient>(); }
    CallbackLog& probe() { return *engine->FindObjectOfType<CallbackLog>(); }
    // What the client sends in one frame reaches the server at the next frame's poll at the
    // earliest. The engine is told 1/60 s has passed, while the short real sleep gives the sockets
    // time to deliver.
    void Frame() {
        server->Poll(0);
        engine->RunFrame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    bool FramesUntil(const std::function<bool()>& done) {
        // 4000 frames sleep for at least two seconds in all before the wait gives up.
        for (int i = 0; i < 4000 && !done(); ++i) Frame();
        return done();
    }
    // A failed ASSERT returns from this helper only, so the calling test would still carry on.
    void InRoom() {
        net().ConnectUsingSettings();
        ASSERT_TRUE(FramesUntil([&] { return net().IsConnected(); }));
        net().CreateRoom();
        ASSERT_TRUE(FramesUntil([&] { return net().InRoom(); }));
    }
    size_t Views() const { return engine->FindObjectsOfType<NetworkView>().size(); }

    // Members are destroyed in reverse order: the engine goes first, then the server, and the
    // asset folder last.
    test::TempDir assets;
    std::string longPath;
    std::unique_ptr<RoomServer> server;
    std::unique_ptr<Engine> engine;
};

TEST_F(ServiceFaults, DisconnectThenConnectInOneFrameKeepsTheDisconnection) {
    net().ConnectUsingSettings();
    ASSERT_TRUE(FramesUntil([&] { return net().IsConnected(); }));
    // No frame runs between these two calls, so the new connection begins before the disconnect
    // callback could be delivered. That callback must still arrive, and ahead of the second
    // "connected".
    net().Disconnect();
    net().ConnectUsingSettings();
    ASSERT_TRUE(FramesUntil([&] { return probe().seen.size() >= 3; }));
    EXPECT_EQ(probe().seen, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    EXPECT_TRUE(net().IsConnected());
}

TEST_F(ServiceFaults, SpawnTheEncoderRefusesFailsVisibly) {
    InRoom();
    const float nan = std::nanf("");
    // Each row spoils one value and keeps the others valid, so the refusal can have only one
    // cause. Quaternion(2, 0, 0, 0) has length 2 where a rotation needs 1.
    struct Case {
        const char* what;
        std::string path;
        Vector3 position;
        Quaternion rotation;
    } cases[] = {
        {"path too long", longPath, {0, 0, 0}, Quaternion(1, 0, 0, 0)},
        {"rotation not unit", "Cars/Online/1", {0, 0, 0}, Quaternion(2, 0, 0, 0)},
        {"position not finite", "Cars/Online/1", {nan, 0, 0}, Quaternion(1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the single "refused" line found below belongs to this one.
        engine->log().Clear();
        EXPECT_EQ(net().Instantiate(c.path, c.position, c.rotation), nullptr);
        EXPECT_TRUE(test::LinesWith(engine->log(), "refused") == 1) << "an error names the refusal";
        Frame();
        EXPECT_EQ(Views(), 0u) << "no local copy the others never get";
    }
    // A valid spawn afterwards shows that the refusals left the client and its room usable.
    EXPECT_NE(net().Instantiate("Cars/Online/1", {0, 1, 0}, Quaternion(1, 0, 0, 0)), nullptr);
    Frame();
    EXPECT_EQ(Views(), 1u);
}

TEST_F(ServiceFaults, DefaultRotationIsNoRotationAndSpawns) {
    // Braces, a bare declaration and a temporary must all give the same value; the bare one would
    // hold indeterminate numbers if the default constructor left its members unset.
    const Quaternion made{};
    Quaternion declared;
    for (const Quaternion& q : {made, declared, Quaternion()}) {
        EXPECT_EQ(q, Quaternion(1, 0, 0, 0));
    }
    InRoom();
    // The encoder takes only unit rotations, so a default of four zeros would be refused here just
    // like the one of length 2 in the test above.
    GameObject* car = net().Instantiate("Cars/Online/1", {0, 1, 0}, Quaternion());
    ASSERT_NE(car, nullptr) << "the rest rotation goes on the wire";
    EXPECT_EQ(car->transform().rotation(), Quaternion(1, 0, 0, 0));
}

TEST_F(ServiceFaults, IsMineWithoutANetworkViewIsFalseAndWarnsOnce) {
    // The probe's object has CallbackLog as its only listed component, so there is no view to ask.
    // Both calls answer false, but the second adds no line to the log, which keeps a check made in
    // each frame from filling it.
    CallbackLog& p = probe();
    EXPECT_FALSE(p.IsMine());
    EXPECT_FALSE(p.IsMine());
    EXPECT_EQ(test::LinesWith(engine->log(), "IsMine asked without a NetworkView"), 1);
}

}  // namespace
}  // namespace rh
