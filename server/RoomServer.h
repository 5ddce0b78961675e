#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/NetMessage.h"
#include "server/AddressUse.h"
#include "server/Matchmaker.h"
#include "server/Room.h"
#include "server/RoomDirectory.h"
#include "server/ServerHost.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/ServerPlayer.h"
#include "server/WebSocketListener.h"

typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

namespace rh {

// The lobby and room relay. Single-threaded: whoever owns it calls Poll in a loop (the
// standalone server's main, the embedded server's thread, or a test). Every packet is decoded
// and checked before anything acts on it; what fails is dropped with a log line.
class RoomServer {
public:
    struct Stats {
        std::size_t rooms = 0;
        std::size_t players = 0;
        std::uint64_t received = 0;
        std::uint64_t relayed = 0;  // messages handed to ENet, one per receiver
        std::uint64_t dropped = 0;
    };

    explicit RoomServer(ServerOptions options);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    bool Start(std::string& error);
    // Waits up to timeoutMs for traffic, then handles everything that has arrived.
    void Poll(int timeoutMs);
    // One packet from a connection, as the transport read it: decoded, checked against the
    // connection's budgets and handled. Unknown connections are ignored.
    void HandleMessage(std::uint32_t connection, const std::uint8_t* data, std::size_t size);
    // The ids of the connections held now, oldest first, for HandleMessage.
    std::vector<std::uint32_t> connectionIds() const;
    // Tells every client goodbye and closes the socket.
    void Stop();

    bool running() const { return !hosts_.empty(); }
    // The first listening port. One ENet host serves at most 4095 connections, so a server
    // sized for more runs several: on further ports (consecutive from --port, or free ones), or
    // with sharedPort all on this one.
    std::uint16_t port() const { return ports_.empty() ? 0 : ports_.front(); }
    const std::vector<std::uint16_t>& ports() const { return ports_; }
    // The WebSocket port for browsers; 0 when the server has none.
    std::uint16_t webSocketPort() const { return webSocketPort_; }
    // The I/O threads (with threadedIo), for CPU accounting.
    std::vector<std::thread::native_handle_type> ioThreads() const;
    ServerLog& log() { return log_; }
    const ServerOptions& options() const { return options_; }
    Stats stats() const;
    // Time from reading a message to sending its relays, summed over the listeners.
    std::vector<std::uint64_t> relayDelayCounts() const;
    // With a room directory: this server's id in it, and whether it is reachable now.
    std::string directoryInstance() const;
    bool directoryUp() const { return directoryUp_; }

private:
    friend class RoomServerProbe;  // the fuzz harness: fake peers and the rooms' invariants

    std::uint64_t NowMs() const;
    std::uint64_t NowUs() const;
    void HandleEvent(HostEvent& event);
    std::size_t HostCount(std::size_t connections, bool shared) const;
    void WaitForTraffic(int timeoutMs);
    Listener* HostOf(ENetPeer* peer) const;
    bool StartWebSocket(std::string& error);
    void OnConnect(ENetPeer* peer, std::uint32_t connectId);
    void OnDisconnect(ENetPeer* peer);
    void OnReceive(ENetPeer* peer, const ENetPacket* packet);
    void Dispatch(ServerPlayer& player, const NetMessage& m);
    void Drop(ServerPlayer& player, const char* type, const std::string& why);
    void Sweep(std::uint64_t now);
    void KickSilentClients(std::uint64_t now);
    void ReapIdleConnections(std::uint64_t now);
    void ReapIdleRooms(std::uint64_t now);
    // Matchmaking's deadlines: rooms that failed to start, waited alone too long, or outlived
    // their lifetime.
    void CheckRoomDeadlines(std::uint64_t now);
    void ForgetQuietAddresses(std::uint64_t now);
    AddressUse& UseOf(std::uint32_t address);
    AddressUse& RangeUseOf(std::uint32_t address);
    // Whether a new connection fits its address's and its /24's budgets; says why not.
    bool MayConnect(std::uint32_t address, std::string& why);
    void Refuse(ServerPlayer& player, const std::string& why);
    // A join (create or random) within the address's budget; says why not otherwise.
    bool MayJoin(ServerPlayer& player, std::string& why);
    void CloseRoom(Room& room);
    // Rooms created from the address, and from its /24, that wait for players (not full and
    // not started).
    void CountWaiting(std::uint32_t address, int& fromAddress, int& fromRange) const;
    void OnRoomStarted(Room& room);
    // A public two-player room, as the lobby creates when its random join found nothing.
    bool IsPublicPair(const NetMessage& m) const;

    void HandleHello(ServerPlayer& player, const NetMessage& m);
    void HandleJoinRandom(ServerPlayer& player);
    void JoinLocalRandom(ServerPlayer& player);
    void JoinOwnRoom(ServerPlayer& player, const std::string& name);

    // The room directory shared with other servers.
    void StartDirectory();
    bool TakeFromDirectory(ServerPlayer& player);
    void HandleJoinTicket(ServerPlayer& player, const NetMessage& m);
    void HandleDirectoryReplies();
    void OnTaken(const RoomDirectory::Reply& reply);
    void OnClaimed(const RoomDirectory::Reply& reply);
    // The player still waiting for this answer, its wait now over; null if none.
    ServerPlayer* EndWait(std::uint32_t id, ServerPlayer::DirectoryWait kind);
    void Republish(const RoomDirectory::Reply& reply);
    void ExpireDirectoryWaits(std::uint64_t now);
    void ReconcileDirectory();
    // Two players waiting alone on two servers (they searched in the same instant, or while
    // the directory was away): the younger room's master is asked to search again, which
    // finds the older room.
    void AskForOlderRooms(std::uint64_t now);
    void OnOldest(const RoomDirectory::Reply& reply);
    Room* OldestWaitingRoom() const;
    bool ListenersFit(std::size_t wanted, std::size_t hostCount, bool shared,
                      std::string& error) const;
    bool OpenHosts(std::size_t wanted, std::size_t hostCount, bool shared, std::string& error);
    void StartIoThreads();
    void LogListening(std::size_t wanted, std::size_t hostCount, bool shared);
    void HandleCreateRoom(ServerPlayer& player, const NetMessage& m);
    bool JoinedWaitingPair(ServerPlayer& player, const NetMessage& m);
    bool OverRoomBudget(ServerPlayer& player);
    void CreateRoom(ServerPlayer& player, int maxPlayers, std::uint8_t flags);
    void HandleLeaveRoom(ServerPlayer& player);
    void HandleRoomFlags(ServerPlayer& player, const NetMessage& m);
    void HandleEvent(ServerPlayer& player, const NetMessage& m);
    void HandleRpc(ServerPlayer& player, const NetMessage& m);
    void HandleSpawn(ServerPlayer& player, const NetMessage& m);
    void HandleDespawn(ServerPlayer& player, const NetMessage& m);
    void HandleLoadScene(ServerPlayer& player, const NetMessage& m);
    void HandleState(ServerPlayer& player, const NetMessage& m);

    bool RequireRoom(ServerPlayer& player, const NetMessage& m);
    bool RequireMaster(ServerPlayer& player, const NetMessage& m);
    void JoinRoom(ServerPlayer& player, Room& room, bool created);
    void LeaveCurrentRoom(ServerPlayer& player);
    void UpdateJoinable(Room& room);

    void Send(ServerPlayer& player, const NetMessage& m);
    // Sends to the room's players, `except` excluded (may be null).
    void Broadcast(Room& room, const NetMessage& m, const ServerPlayer* except,
                   std::uint8_t channel = NetMessage::kReliableChannel, bool reliable = true);

    ServerOptions options_;
    ServerLog log_;
    std::vector<std::unique_ptr<Listener>> hosts_;  // ENet hosts, then the WebSocket listener
    std::vector<std::uint16_t> ports_;
    std::uint16_t webSocketPort_ = 0;
    std::unordered_map<ENetPeer*, std::unique_ptr<ServerPlayer>> players_;
    std::unordered_map<std::uint32_t, ServerPlayer*> playersById_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
    Matchmaker matchmaker_;
    std::unordered_map<std::uint32_t, AddressUse> addresses_;
    std::unordered_map<std::uint32_t, AddressUse> ranges_;  // by /24
    std::uint32_t nextConnectionId_ = 1;
    std::uint64_t nextRoomNumber_ = 1;
    std::uint64_t lastSweepMs_ = 0;
    std::uint64_t lastPollUs_ = 0;
    std::mutex arrivedMutex_;
    std::condition_variable arrivedSignal_;
    bool arrived_ = false;
    Stats counters_;
    std::uint64_t handlingReadUs_ = 0;  // read time of the message being handled, for relays
    std::unique_ptr<RoomDirectory> directory_;
    std::atomic<bool> directoryUp_{false};  // read by other threads (benches, tests)
    bool reconcileWanted_ = false;
    std::uint64_t lastReconcileMs_ = 0;
    bool oldestAsked_ = false;
    std::uint64_t lastOldestAskMs_ = 0;
};

}  // namespace rh
