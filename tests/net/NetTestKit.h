#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetSession.h"
#include "server/RoomServer.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace rh::nettest {

// Everything a session reported, in order, for assertions.
struct Recorder : INetSessionHandler {
    std::vector<std::string> calls;  // "joined room", "player entered 2", ...
    std::vector<NetEvent> events;
    struct Rpc {
        std::int32_t sender, viewId;
        std::string name;
        NetPayload args;
    };
    std::vector<Rpc> rpcs;
    struct Spawn {
        std::int32_t owner, viewId;
        std::string path;
        NetState pose;
    };
    std::vector<Spawn> spawns;
    std::vector<std::int32_t> despawns;
    std::vector<std::pair<std::int32_t, NetState>> states;
    std::vector<std::int32_t> sceneLoads;

    bool Saw(const std::string& call) const;

    void OnConnectedToMaster() override { calls.push_back("connected"); }
    void OnDisconnected(const std::string& cause) override {
        calls.push_back("disconnected: " + cause);
    }
    void OnJoinedLobby() override { calls.push_back("joined lobby"); }
    void OnLeftLobby() override { calls.push_back("left lobby"); }
    void OnJoinRandomFailed(const std::string&) override { calls.push_back("join random failed"); }
    void OnCreatedRoom() override { calls.push_back("created room"); }
    void OnCreateRoomFailed(const std::string& r) override {
        calls.push_back("create failed: " + r);
    }
    void OnJoinedRoom() override { calls.push_back("joined room"); }
    void OnLeftRoom() override { calls.push_back("left room"); }
    void OnPlayerEntered(std::int32_t a) override {
        calls.push_back("entered " + std::to_string(a));
    }
    void OnPlayerLeft(std::int32_t a) override { calls.push_back("left " + std::to_string(a)); }
    void OnMasterSwitched(std::int32_t a) override {
        calls.push_back("master " + std::to_string(a));
    }
    void OnEvent(const NetEvent& e) override { events.push_back(e); }
    void OnRpc(std::int32_t s, std::int32_t v, const std::string& n, const NetPayload& a) override {
        rpcs.push_back({s, v, n, a});
    }
    void OnSpawned(std::int32_t o, std::int32_t v, const std::string& p,
                   const NetState& s) override {
        spawns.push_back({o, v, p, s});
    }
    void OnDespawned(std::int32_t v) override { despawns.push_back(v); }
    void OnSceneLoad(std::int32_t, std::int32_t index) override { sceneLoads.push_back(index); }
    void OnState(std::int32_t, std::int32_t v, const NetState& s) override {
        states.push_back({v, s});
    }
};

// A session with its recorder.
struct Client {
    Recorder seen;
    NetSession session{&seen};
};

// A server on a free loopback port, pumped from the test thread together with its clients.
class Loopback {
public:
    explicit Loopback(ServerOptions options = {});

    RoomServer& server() { return server_; }
    NetSettings Settings() const;
    std::vector<std::string>& serverLog() { return logLines_; }
    bool ServerLogged(const std::string& part) const;

    Client& AddClient();
    // Connects a client and waits for the server's welcome.
    Client& Connected();
    // A connected client alone in a new room it created (max 2 players).
    Client& InNewRoom();
    // A connected client that joined a random room.
    Client& JoinedRandom();

    // Pumps the server and every client (and `extra`) until `done` holds; false after ~3 s.
    bool PumpUntil(const std::function<bool()>& done);
    // Pumps a fixed number of rounds, for checking that something does not happen.
    void Pump(int rounds = 20);

    std::vector<std::function<void()>> extra;

private:
    std::vector<std::string> logLines_;
    RoomServer server_;
    std::vector<std::unique_ptr<Client>> clients_;
};

// A bare ENet connection that sends whatever bytes a test wants. `from` picks the loopback
// source address (any of 127.0.0.0/8), so tests can play several hosts.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port, const char* from = nullptr);
    ~RawPeer();
    bool connected() const { return connected_; }
    bool disconnected() const { return disconnected_; }
    void Send(const std::vector<std::uint8_t>& bytes, bool reliable = true);
    void Send(const NetMessage& m, bool reliable = true);
    void Service();
    // Whether a message of this type has arrived.
    bool Got(MsgType type) const;
    std::vector<NetMessage> received;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool disconnected_ = false;
};

NetMessage Message(MsgType type);
NetMessage Hello(const std::string& app = "Roadhop", const std::string& version = "1");

}  // namespace rh::nettest
