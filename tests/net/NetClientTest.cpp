/*
 * Runs whole engines with their net system against a room server in the same process and checks
 * what the game components see. The TwoDevices fixture owns one server and two engines, a and b,
 * and steps them in turn on the test's thread, so a test acts on one device and runs frames until
 * the effect shows on the other. Probe components loaded from small JSON assets record callbacks,
 * events and remote calls, and the tests read those records. The last two tests have no such
 * fixture: there the games open a server of their own when they connect.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/net/EnetLibrary.h"
#include "platform/net/NetBehaviour.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetSetup.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"
#include "server/EmbeddedRoomServer.h"
#include "server/RoomServer.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Writes down the callbacks and events it gets while enabled.
class NetProbe : public NetBehaviour {
public:
    // In order of arrival and never cleared, so the whole list can be compared to check the order
    // of callbacks.
    std::vector<std::string> seen;
    // Matches a whole entry, not a part of one. An entry stays once written, so waiting for the
    // same text a second time succeeds at once; a test that waits again needs a new event code or
    // actor number.
    bool Saw(const std::string& s) const {
        return std::find(seen.begin(), seen.end(), s) != seen.end();
    }
    void OnConnectedToMaster() override { seen.push_back("connected"); }
    void OnJoinedLobby() override { seen.push_back("joined lobby"); }
    void OnJoinRandomFailed(const std::string&) override { seen.push_back("join random failed"); }
    void OnCreatedRoom() override { seen.push_back("created room"); }
    void OnJoinedRoom() override { seen.push_back("joined room"); }
    void OnLeftRoom() override { seen.push_back("left room"); }
    // The actor number becomes part of the text: actor 2 coming in gives "entered 2".
    void OnPlayerEnteredRoom(std::int32_t a) override {
        seen.push_back("entered " + std::to_string(a));
    }
    void OnPlayerLeftRoom(std::int32_t a) override { seen.push_back("left " + std::to_string(a)); }
    void OnMasterClientSwitched(std::int32_t a) override {
        seen.push_back("master " + std::to_string(a));
    }
    void OnDisconnected(const std::string&) override { seen.push_back("disconnected"); }
    void OnEvent(const NetEvent& e) override {
        // Code 1 sent by actor 2 gives "event 1 from 2". The event's data is not recorded, so
        // these tests check delivery and sender only.
        seen.push_back("event " + std::to_string(e.code) + " from " + std::to_string(e.sender));
    }
};

// A car of the test: answers "ChangeColor" on every copy, and knows in Awake who owns it.
class CarProbe : public NetBehaviour {
public:
    // Stored rather than asked for later, because the point is that ownership is already known
    // while Awake runs.
    bool mineAtAwake = false;
    // -1 means no call has arrived; the tests paint with 4, so the two cannot be confused.
    int color = -1;
    std::int32_t colorFrom = 0;
    // A count rather than a flag, so that a call delivered twice would show.
    int honks = 0;
    void Awake() override {
        mineAtAwake = IsMine();
        networkView()->RegisterRpc("ChangeColor", this, &CarProbe::ChangeColor);
    }
    // Registered in Start, later than "ChangeColor", so the two names cover both moments at which
    // a component may register.
    void Start() override { networkView()->RegisterRpc("Honk", this, &CarProbe::Honk); }
    void ChangeColor(int i) {
        color = i;
        // Read inside the handler, where the sender is that of the call being run.
        colorFrom = networkView()->RpcSender();
    }
    void Honk() { ++honks; }
};

// Stands on an object that is part of a scene, where CarProbe stands on spawned ones. It counts
// its calls, so the side that should hear nothing can be checked for exactly 0.
class CoinProbe : public NetBehaviour {
public:
    int destroyed = 0;
    void Awake() override {
        networkView()->RegisterRpc("DestroyCoin", this, &CoinProbe::DestroyCoin);
    }
    void DestroyCoin() { ++destroyed; }
};

// Binds a host to port 0, which lets the system choose, and reads the chosen number back from the
// host. The host is destroyed before returning so that a game can bind the same port afterwards.
std::uint16_t FreeUdpPort() {
    EnetLibrary::Ensure();
    ENetAddress any{};
    enet_address_set_host_ip(&any, "127.0.0.1");
    any.port = 0;
    ENetHost* host = enet_host_create(&any, 1, 1, 0, 0);
    const std::uint16_t port = host->address.port;
    enet_host_destroy(host);
    return port;
}

// The device that creates the room becomes actor 1 and its master, the one that joins becomes
// actor 2. The tests let a create and b join, and the numbers in their expected texts rest on
// that.
class TwoDevices : public ::testing::Test {
protected:
    // The assets have to be on disk before MakeDevice, which loads scene 0 at once.
    void SetUp() override {
        // The "Player" tag is how a test finds the copy of a car on the device that did not spawn
        // it.
        assets.Write("resources/Cars/Online/1.json", R"({"name": "Car", "tag": "Player",
            "components": [{"type": "NetworkView"}, {"type": "CarProbe"}]})");
        // Without gravity nothing but the velocity a test sets moves this body, so it stays at the
        // height it was spawned at.
        assets.Write("resources/Cars/Body.json", R"({"name": "Body Car", "tag": "Player",
            "components": [{"type": "NetworkView"}, {"type": "BoxCollider"},
                           {"type": "Rigidbody", "fields": {"useGravity": false}}]})");
        assets.Write("scenes/0.json",
                     R"({"objects": [{"name": "Lobby", "components": [{"type": "NetProbe"}]}]})");
        // The coin's view id is written in the scene instead of being handed out at a spawn.
        assets.Write("scenes/2.json", R"({"objects": [
            {"name": "Match", "components": [{"type": "NetProbe"}]},
            {"name": "Coin", "components": [{"type": "NetworkView", "fields": {"viewId": 7, "synchronize": false}},
                                            {"type": "CoinProbe"}]}]})");
        ServerOptions options;
        // Port 0 again lets the system choose, so runs side by side do not collide; Settings()
        // passes the real port on to the clients.
        options.port = 0;
        options.logLevel = ServerLogLevel::Error;
        server = std::make_unique<RoomServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        a = MakeDevice();
        b = MakeDevice();
    }

    // Returns an engine with scene 0 loaded but not yet connected. The order matters: the root and
    // the component types must be in place before the scene is loaded, since the scene names its
    // components by those registered strings.
    std::unique_ptr<Engine> MakeDevice(Settings settings = {}) {
        settings.Set("assets", assets.str());
        auto engine = test::MakeEngine(settings);
        engine->assets().SetRoot(assets.str());
        AddNetSystem(*engine);
        RegisterNetComponents(engine->registry());
        engine->registry().Register<NetProbe>("NetProbe");
        engine->registry().Register<CarProbe>("CarProbe");
        engine->registry().Register<CoinProbe>("CoinProbe");
        engine->LoadSceneNow(0);
        return engine;
    }

    static NetClient& Net(Engine& e) { return *e.System<NetClient>(); }
    // Looked up on each call instead of being kept, because a scene load brings another probe with
    // an empty list. The active scene must hold a NetProbe, as scenes 0 and 2 do.
    static NetProbe& Probe(Engine& e) { return *e.FindObjectOfType<NetProbe>(); }

    NetSettings Settings() const {
        NetSettings s;
        // The port is known only once the server has started, so this must not be called before
        // SetUp has got that far.
        s.port = server->port();
        return s;
    }

    // One frame on each device, the server in between.
    void Frame() {
        // The server is polled before each device, so what a sends in its frame can reach b within
        // the same call, while what b sends waits for the next one.
        server->Poll(0);
        // Each frame is told that a sixtieth of a second has passed, however long it really took:
        // 60 calls make one second of game time.
        a->RunFrame(1.0f / 60.0f);
        server->Poll(0);
        b->RunFrame(1.0f / 60.0f);
    }
    // Tests the condition before each frame, so one that already holds runs none. The limit of 3
    // seconds is real time, not game time, and turns a message that never comes into a failure
    // instead of a hang.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
        }
        return true;
    }
    // a made a room and b joined it.
    void InOneRoom() {
        Net(*a).Connect(Settings());
        Net(*b).Connect(Settings());
        // Both must be connected before either asks for a room.
        ASSERT_TRUE(FramesUntil([&] { return Net(*a).IsConnected() && Net(*b).IsConnected(); }));
        Net(*a).CreateRoom();
        // b may only ask once the room exists, or its random join would find none.
        ASSERT_TRUE(FramesUntil([&] { return Net(*a).InRoom(); }));
        Net(*b).JoinRandomRoom();
        // Waits for both views: b learns that it is in, and a learns separately that a second
        // player came. Without the second half a test could act on a before it knows about b.
        ASSERT_TRUE(
            FramesUntil([&] { return Net(*b).InRoom() && Net(*a).RoomPlayerCount() == 2; }));
    }

    // Members are destroyed in reverse order: the engines go first, then the server they talk to,
    // and the asset directory last.
    test::TempDir assets;
    std::unique_ptr<RoomServer> server;
    std::unique_ptr<Engine> a, b;
};

TEST_F(TwoDevices, CallbacksAndEventsReachBehavioursWhileTheyAreEnabled) {
    Net(*a).Connect(Settings());
    ASSERT_TRUE(FramesUntil([&] { return Probe(*a).Saw("connected"); }));
    Net(*a).JoinLobby();
    // Sent without waiting for the lobby, and before any room exists, so it has to fail; the list
    // below also shows that the answers came in the order of the requests.
    Net(*a).JoinRandomRoom();
    ASSERT_TRUE(FramesUntil([&] { return Probe(*a).Saw("join random failed"); }));
    Net(*a).CreateRoom();
    ASSERT_TRUE(FramesUntil([&] { return Probe(*a).Saw("joined room"); }));
    // The whole list is compared, so an extra, repeated or misplaced callback fails as well as a
    // missing one.
    EXPECT_EQ(Probe(*a).seen,
              (std::vector<std::string>{"connected", "joined lobby", "join random failed",
                                        "created room", "joined room"}));
    EXPECT_TRUE(Net(*a).IsMasterClient());

    Net(*b).Connect(Settings());
    ASSERT_TRUE(FramesUntil([&] { return Net(*b).IsConnected(); }));
    Net(*b).JoinRandomRoom();
    // a hears of the newcomer and b of its own entry through different messages, so both are
    // waited for.
    ASSERT_TRUE(FramesUntil([&] { return Probe(*a).Saw("entered 2") && Net(*b).InRoom(); }));
    Net(*b).RaiseEvent(1, {std::string("Bea"), 2}, NetTarget::Others);
    ASSERT_TRUE(FramesUntil([&] { return Probe(*a).Saw("event 1 from 2"); }));

    // Disabled, the lobby hears nothing more.
    Probe(*a).SetEnabled(false);
    // All includes the sender, so b's own probe shows when the event has gone round.
    Net(*b).RaiseEvent(2, {}, NetTarget::All);
    ASSERT_TRUE(FramesUntil([&] { return Probe(*b).Saw("event 2 from 2"); }));
    // Ten further frames give the event time to reach a, so that its absence there means
    // something.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FALSE(Probe(*a).Saw("event 2 from 2"));

    // a gives up the room it is master of, which leaves b as the only player and next master.
    Net(*a).CloseRoom();
    Net(*a).LeaveRoom();
    ASSERT_TRUE(FramesUntil([&] { return Probe(*b).Saw("master 2"); }));
    // Checked without another wait: the departure must have been reported by the time the new
    // master is.
    EXPECT_TRUE(Probe(*b).Saw("left 1"));
    EXPECT_TRUE(Net(*b).IsMasterClient());
    EXPECT_EQ(Net(*b).RoomPlayerCount(), 1);
}

TEST_F(TwoDevices, SpawnedCarsExistEverywhereOwnedByTheSpawnerAndAnswerCalls) {
    InOneRoom();
    // The spawner gets its own copy straight from the call, before any frame has run.
    GameObject* mine = Net(*a).Instantiate("Cars/Online/1", {0, 3, 0}, Quaternion(1, 0, 0, 0));
    ASSERT_NE(mine, nullptr);
    // No frame has run since the spawn, so Awake must have run inside Instantiate, with the owner
    // already set.
    EXPECT_TRUE(mine->GetComponent<CarProbe>()->mineAtAwake);
    EXPECT_EQ(mine->GetComponent<NetworkView>()->OwnerActor(), 1);

    // Each engine searches only its own objects and b spawned nothing, so whatever it finds here
    // is the copy of a's car.
    ASSERT_TRUE(FramesUntil([&] { return b->FindWithTag("Player") != nullptr; }));
    GameObject* mirror = b->FindWithTag("Player");
    auto* mirrorView = mirror->GetComponent<NetworkView>();
    EXPECT_FALSE(mirror->GetComponent<CarProbe>()->mineAtAwake);
    EXPECT_FALSE(mirrorView->IsMine());
    EXPECT_EQ(mirrorView->OwnerActor(), 1);
    // The shared view id is what ties the two copies together.
    EXPECT_EQ(mirrorView->ViewId(), mine->GetComponent<NetworkView>()->ViewId());
    EXPECT_EQ(mirror->transform().position(), Vector3(0, 3, 0));

    // "ChangeColor" to all paints both copies, the owner's included; a call to others does
    // not come back, and one sent before the mirror's Start still finds its method.
    mine->GetComponent<NetworkView>()->RPC("ChangeColor", NetTarget::All, {4});
    mine->GetComponent<NetworkView>()->RPC("Honk", NetTarget::Others);
    // The three effects may show in different frames, so they are waited for together.
    ASSERT_TRUE(FramesUntil([&] {
        return mine->GetComponent<CarProbe>()->color == 4 &&
               mirror->GetComponent<CarProbe>()->color == 4 &&
               mirror->GetComponent<CarProbe>()->honks == 1;
    }));
    EXPECT_EQ(mirror->GetComponent<CarProbe>()->colorFrom, 1);
    // An echo of "Honk" would need some frames to come back; only after these does a count of 0
    // prove anything.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(mine->GetComponent<CarProbe>()->honks, 0);

    // Wrong arguments are refused with a line, not a crash.
    mine->GetComponent<NetworkView>()->RPC("ChangeColor", NetTarget::Others, {std::string("red")});
    // The log searched is b's, because the arguments are checked where the call arrives, not where
    // it is sent.
    ASSERT_TRUE(FramesUntil([&] {
        for (const auto& l : b->log().Lines())
            if (l.text.find("'ChangeColor' on Car: 1 arguments do not fit") != std::string::npos)
                return true;
        return false;
    }));
    // Still the 4 from the earlier call: the refused one never reached the method.
    EXPECT_EQ(mirror->GetComponent<CarProbe>()->color, 4);
}

TEST_F(TwoDevices, ALateJoinerGetsTheCarsAndALeaverTakesItsCarAway) {
    Net(*a).Connect(Settings());
    ASSERT_TRUE(FramesUntil([&] { return Net(*a).IsConnected(); }));
    Net(*a).CreateRoom();
    ASSERT_TRUE(FramesUntil([&] { return Net(*a).InRoom(); }));
    ASSERT_NE(Net(*a).Instantiate("Cars/Online/1", {5, 0, 0}, Quaternion(1, 0, 0, 0)), nullptr);
    // An unknown path gives null instead of an object.
    EXPECT_EQ(Net(*a).Instantiate("Missing/Car", {}, Quaternion(1, 0, 0, 0)), nullptr);
    // Lets the spawn reach the server before b connects, so b can learn of the car only by being
    // told on joining.
    for (int i = 0; i < 5; ++i) Frame();

    Net(*b).Connect(Settings());
    ASSERT_TRUE(FramesUntil([&] { return Net(*b).IsConnected(); }));
    Net(*b).JoinRandomRoom();
    ASSERT_TRUE(FramesUntil([&] { return b->FindWithTag("Player") != nullptr; }));
    // Exactly one: the joiner must not get the car twice.
    EXPECT_EQ(b->FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(b->FindWithTag("Player")->transform().position(), Vector3(5, 0, 0));

    // Drops the connection without leaving the room first; the server has to treat that as
    // leaving, and b must lose the car with its owner.
    Net(*a).Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return b->FindWithTag("Player") == nullptr; }));
    EXPECT_TRUE(Probe(*b).Saw("left 1"));
    EXPECT_TRUE(Probe(*a).Saw("disconnected"));
}

TEST_F(TwoDevices, MirrorsFollowTheOwnersMotionSmoothly) {
    InOneRoom();
    GameObject* mine = Net(*a).Instantiate("Cars/Online/1", {0, 0, 0}, Quaternion(1, 0, 0, 0));
    ASSERT_TRUE(FramesUntil([&] { return b->FindWithTag("Player") != nullptr; }));
    GameObject* mirror = b->FindWithTag("Player");
    // The owner drives along +Z at 10 units per second of its clock.
    std::vector<float> seenZ;
    // 120 frames are two seconds of game time, in which the car moves about 10 / 60 = 0.17 units a
    // frame.
    for (int i = 0; i < 120; ++i) {
        mine->transform().SetPosition({0, 0, 10.0f * static_cast<float>(a->time().unscaledTime)});
        Frame();
        seenZ.push_back(mirror->transform().position().z);
    }
    const float ownerZ = mine->transform().position().z;
    const float mirrorZ = mirror->transform().position().z;
    // At 10 units a second a lag of a tenth of a second is 1 unit, so a margin of 3 allows for up
    // to 0.3 seconds.
    EXPECT_GT(mirrorZ, ownerZ - 3.0f) << "the mirror keeps up, about a tenth of a second behind";
    // Leaves room for a small overshoot but not for a mirror that runs ahead.
    EXPECT_LT(mirrorZ, ownerZ + 1.0f);
    // Between the 20 Hz samples the mirror moves every frame instead of jumping.
    int still = 0;
    // The first 60 frames are left out so the mirror can settle. Of the 59 steps that remain, a
    // mirror that moved only when a sample came, once in three frames, would stand still in about
    // 39.
    for (std::size_t i = 60; i + 1 < seenZ.size(); ++i) still += seenZ[i + 1] == seenZ[i];
    EXPECT_LT(still, 6);
    // Smooth also means never stepping back; the small tolerance is for rounding.
    for (std::size_t i = 1; i < seenZ.size(); ++i) EXPECT_GE(seenZ[i], seenZ[i - 1] - 1e-3f);

    // Parked, the car stops costing traffic: one last sample, then one a second.
    for (int i = 0; i < 10; ++i) Frame();
    // Taken after ten idle frames, so the last sample of the motion is already counted.
    const auto before = server->stats().received;
    for (int i = 0; i < 60; ++i) Frame();
    // 60 frames are one second, which gives one sample, or two if they fall on both edges. The
    // count covers everything the server received, from b too.
    EXPECT_LE(server->stats().received - before, 2u);
    // With the owner at rest the lag must be gone, hence a far tighter margin than during the
    // drive.
    EXPECT_NEAR(mirror->transform().position().z, mine->transform().position().z, 1e-3f);
}

TEST_F(TwoDevices, AMirroredBodyIsKinematicAndCarriesTheOwnersVelocity) {
    InOneRoom();
    GameObject* mine = Net(*a).Instantiate("Cars/Body", {0, 10, 0}, Quaternion(1, 0, 0, 0));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return b->FindWithTag("Player") != nullptr; }));
    GameObject* mirror = b->FindWithTag("Player");
    Frame();
    EXPECT_FALSE(mine->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(mirror->GetComponent<Rigidbody>()->isKinematic());

    // Only the owner's body is given a velocity; what the mirror shows has to come over the
    // network.
    mine->GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
    for (int i = 0; i < 60; ++i) Frame();
    // One second at 10 units a second is about 10 units; asking for 5 leaves room for a slow
    // start.
    EXPECT_GT(mine->transform().position().z, 5.0f) << "physics moves the owner's body";
    // Read from the last state the view received, because a kinematic body is moved by its
    // transform and not by its own velocity.
    EXPECT_NEAR(mirror->GetComponent<NetworkView>()->lastState().velocity.z, 10.0f, 0.5f);
    // 2.5 units are a quarter of a second at this speed.
    EXPECT_NEAR(mirror->transform().position().z, mine->transform().position().z, 2.5f);
    EXPECT_NEAR(mirror->transform().position().y, 10.0f, 0.1f)
        << "a kinematic mirror does not fall";
}

TEST_F(TwoDevices, TheMastersSceneLoadIsFollowedAndLaterMessagesLandInTheNewScene) {
    InOneRoom();
    // Both sides opt in before the load: a so that its load is passed on, b so that it follows.
    Net(*a).SetAutomaticallySyncScene(true);
    Net(*b).SetAutomaticallySyncScene(true);
    Net(*a).LoadLevel(2);
    Net(*a).RaiseEvent(5, {}, NetTarget::Others);  // sent in the old scene, read in the new one
    ASSERT_TRUE(FramesUntil([&] {
        return b->scenes().ActiveSceneIndex() == 2 && a->scenes().ActiveSceneIndex() == 2;
    }));
    // The probe of the new scene starts with an empty list, so finding the event there shows it
    // was held back until the load was done.
    ASSERT_TRUE(FramesUntil([&] { return Probe(*b).Saw("event 5 from 1"); }));
    // Makes sure the probe just asked is the new scene's and not one left over from the lobby.
    EXPECT_EQ(b->Find("Match")->GetComponent<NetProbe>(), &Probe(*b));

    // The same scene gives the coin the same id on both devices; "DestroyCoin" to others.
    b->Find("Coin")->GetComponent<NetworkView>()->RPC("DestroyCoin", NetTarget::Others);
    // The call goes from b, which does not own the coin, to the master: calling needs no
    // ownership.
    ASSERT_TRUE(
        FramesUntil([&] { return a->Find("Coin")->GetComponent<CoinProbe>()->destroyed == 1; }));
    EXPECT_EQ(b->Find("Coin")->GetComponent<CoinProbe>()->destroyed, 0);
    EXPECT_TRUE(a->Find("Coin")->GetComponent<NetworkView>()->IsMine())
        << "the master owns scene objects";
    EXPECT_FALSE(b->Find("Coin")->GetComponent<NetworkView>()->IsMine());

    // With sync off, the master's loads stay its own.
    Net(*b).SetAutomaticallySyncScene(false);
    Net(*a).LoadLevel(0);
    ASSERT_TRUE(FramesUntil([&] { return a->scenes().ActiveSceneIndex() == 0; }));
    // Gives a wrongly followed load time to show before b's scene is checked.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(b->scenes().ActiveSceneIndex(), 2);
}

// The fixture is not used, because here the server must come from one of the games. The scene is
// empty, so the state is read from the clients themselves instead of from probes.
TEST(EmbeddedServer, TwoGamesOnOneMachineMeetOnTheFirstOnesServer) {
    test::TempDir assets;
    assets.Write("scenes/0.json", R"({"objects": []})");
    const std::string port = std::to_string(FreeUdpPort());
    std::vector<std::unique_ptr<Engine>> games;
    // The first game has connected, and so holds the port, before the second is even made. That
    // order decides which of them hosts.
    for (int i = 0; i < 2; ++i) {
        Settings s;
        s.Set("server", "");
        // Both get the same port on purpose, so that the second finds it taken.
        s.Set("embedded-port", port);
        auto e = test::MakeEngine(s);
        e->assets().SetRoot(assets.str());
        NetClient* net = AddNetSystem(*e);
        // Has to be set before connecting, which is when the server is made.
        net->SetEmbeddedServerFactory(EmbeddedRoomServer::Factory());
        ASSERT_TRUE(net->ConnectUsingSettings());
        games.push_back(std::move(e));
    }
    NetClient& first = *games[0]->System<NetClient>();
    NetClient& second = *games[1]->System<NetClient>();
    ASSERT_NE(first.embeddedServer(), nullptr);
    EXPECT_EQ(second.embeddedServer(), nullptr)
        << "the port was taken: the second joins the first's";
    EXPECT_EQ(std::to_string(first.embeddedServer()->port()), port);

    // Like FramesUntil, but nothing here polls a server: the embedded one has to make its progress
    // while the games run their frames.
    auto frames = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done() && std::chrono::steady_clock::now() < until) {
            for (auto& g : games) g->RunFrame(1.0f / 60.0f);
        }
        return done();
    };
    ASSERT_TRUE(frames([&] { return first.IsConnected() && second.IsConnected(); }));
    first.CreateRoom();
    ASSERT_TRUE(frames([&] { return first.InRoom(); }));
    second.JoinRandomRoom();
    ASSERT_TRUE(frames([&] { return second.InRoom() && first.RoomPlayerCount() == 2; }));
    // The same room name on both shows that they met on one server and not in two separate rooms.
    EXPECT_EQ(second.RoomName(), first.RoomName());
}

TEST(EmbeddedServer, SpeaksThroughTheGamesLog) {
    Settings s;
    s.Set("embedded-port", std::to_string(FreeUdpPort()));
    // A path that does not exist forces the warning; connecting must succeed all the same.
    s.Set("embedded-config", "/no/such/remote-config.json");
    auto game = test::MakeEngine(s);
    ASSERT_TRUE(game->System<NetClient>()->ConnectUsingSettings());
    // No frame is run, so the warning must be written while connecting. Searching backwards from
    // position 0 is a test for the beginning of the text, which leaves the cause after the colon
    // free; the count then shows that the warning came once and not twice.
    int warned = 0;
    for (const Log::Line& line : game->log().Lines())
        warned += line.level == Log::Level::Warning &&
                  line.text.rfind("embedded server: no remote configuration served: ", 0) == 0;
    EXPECT_EQ(warned, 1);
}

}  // namespace
}  // namespace rh
