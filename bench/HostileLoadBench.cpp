// The room server under hostile load: the real roadhop-server process on loopback, two honest
// clients racing in a room throughout, while attacks run in turn, each from loopback addresses
// of its own (127.0.0.0/8 all reaches the server). For every attack it reports the honest
// clients' state relay p50/p99 and loss, the server's peak RSS and CPU, and how many
// well-behaved newcomers (from an address of their own) were admitted; then it probes odd
// command lines.
//
//   roadhop_bench_hostileload [--server PATH (default: ../roadhop-server beside this program)]
//                             [--seconds S per attack (default 8, at most 30)]
//                             [--only TEXT (the attacks whose name holds it)]
//
// Bounded: fixed counts, each attack lasts S seconds, every wait gives up after 10 seconds, and
// the server is killed at the end whatever happened. Loopback only, free ports only.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/EnetLibrary.h"
#include "platform/net/NetMessage.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Every microsecond stamp in the program counts from this start. Sender and receiver live in this
// one process and share the clock, so subtracting two stamps gives a true one-way delay.
const Clock::time_point kEpoch = Clock::now();

std::uint64_t NowUs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kEpoch).count());
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Calls done() on the caller's thread about every 5 ms, so the predicate can also pump the
// network. The limit is checked only between calls: a condition that already holds returns at
// once, and a slow predicate can overrun the limit.
template <class F>
bool WaitFor(F done, double seconds = 10.0) {
    const auto start = Clock::now();
    while (!done()) {
        if (Seconds(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Loopback(int b, int c, int d) {
    return "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

rh::NetMessage Message(rh::MsgType type) {
    rh::NetMessage m;
    m.type = type;
    return m;
}

rh::NetMessage PublicPair() {
    rh::NetMessage m = Message(rh::MsgType::CreateRoom);
    m.number = 2;
    m.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
    return m;
}

rh::NetMessage Hello() {
    rh::NetMessage m = Message(rh::MsgType::Hello);
    m.name = "Roadhop";
    m.version = "1";
    return m;
}

// ---------------------------------------------------------------------------------------------
// The server process.

class ServerProcess {
public:
    // The pid and the name together keep the logs of several servers apart, within this run and
    // between runs at the same time. The destructor deletes the file, so the log must be read
    // before then.
    explicit ServerProcess(const std::string& name)
        : logPath_(fs::temp_directory_path() /
                   ("roadhop-hostile-" + name + "-" + std::to_string(getpid()))) {}
    // The child's stderr goes to the log file, which Find and LastLine read back. True means only
    // that fork succeeded: an executable that cannot be run shows up later as exit status 127 or
    // as a Find that returns 0.
    bool Start(const std::string& exe, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
            // copied from the parent, which would otherwise be flushed a second time.
            _exit(127);
        }
        return pid_ > 0;
    }
    ~ServerProcess() {
        Kill();
        fs::remove(logPath_);
    }
    // SIGKILL cannot be caught, so the blocking waitpid is sure to end, and it reaps the child.
    // Resetting pid_ makes a second call harmless, as when main kills the server and the
    // destructor runs afterwards.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Exit status within `seconds`, or -1 (then killed).
    int WaitExit(double seconds) {
        const auto start = Clock::now();
        while (Seconds(start) < seconds) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped and its pid may be given to another process, so it is
                // forgotten here to keep the destructor from signalling it.
                pid_ = -1;
                // Death by a signal is reported as a shell does, 128 plus the signal number:
                // SIGTERM is 15, which gives the 143 that ProbeCommandLines looks for.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
        return -1;
    }
    void Signal(int signal) { kill(pid_, signal); }
    std::string Log() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The line that says why it stopped: a refused option, an error, or the last one.
    std::string LastLine() const {
        // The first line with one of the two prefixes wins, even when more output follows it. The
        // text comes from the file, so this works after the process has ended.
        std::istringstream lines(Log());
        std::string line, last;
        while (std::getline(lines, line)) {
            if (line.rfind("roadhop-server:", 0) == 0 || line.rfind("[error]", 0) == 0) return line;
            if (!line.empty()) last = line;
        }
        return last;
    }
    std::uintmax_t LogBytes() const {
        std::error_code ec;
        const auto size = fs::file_size(logPath_, ec);
        return ec ? 0 : size;
    }
    // The number after `marker` in the log, once it shows.
    int Find(const std::string& marker) const {
        int found = 0;
        WaitFor([&] {
            const std::string log = Log();
            const auto at = log.find(marker);
            if (at == std::string::npos) return false;
            found = std::atoi(log.c_str() + at + marker.size());
            return true;
        });
        return found;
    }
    // The kernel gives this figure in kB. The number is parsed from just after the six characters
    // of "VmRSS:", and strtoull skips the blanks before it. A process that is gone gives 0.
    std::uint64_t RssKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
        return 0;
    }
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text;
        std::getline(in, text);
        // The second field is the program name in parentheses and may itself hold spaces or
        // brackets, so counting fields starts after the last closing one.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        // What is left starts at field 3. Skipping 11 fields passes 3 to 13, so the next two reads
        // are user and system time, fields 14 and 15, in clock ticks. At 100 ticks a second, 250
        // ticks are 2.5 seconds.
        for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Linux keeps one directory per thread under task, so counting the entries counts the threads.
    // If the directory cannot be opened, the error code stops an exception and the count stays 0.
    int threads() const {
        int n = 0;
        std::error_code ec;
        for ([[maybe_unused]] const auto& e :
             fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec))
            ++n;
        return n;
    }

private:
    pid_t pid_ = -1;
    fs::path logPath_;
};

// ---------------------------------------------------------------------------------------------
// ENet clients.

// One client connection on its own ENet host, bound to a source address.
struct Peer {
    // Owned by this object and destroyed with it. It is null when the host could not be created,
    // for instance when the address cannot be bound, and then peer is null too.
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false, welcomed = false, gone = false;
    // Grows with each decoded message on the main connection and is searched by Got. Long-running
    // users clear it after each pump, or it would grow for the whole run.
    std::vector<rh::NetMessage> received;

    // The source port stays 0, so the system picks a free one and many hosts can share an address.
    // `peers` is the host's connection capacity; the constructor uses one slot and Swarm fills the
    // rest through Connect.
    Peer(const std::string& from, std::uint16_t port, std::size_t peers = 1) {
        ENetAddress source{};
        enet_address_set_host_ip(&source, from.c_str());
        host = enet_host_create(&source, peers, rh::NetMessage::kChannelCount, 0, 0);
        if (!host) return;
        peer = Connect(port);
    }
    ~Peer() {
        if (host) enet_host_destroy(host);
    }
    // Only begins the handshake. The connection is usable once a later service call delivers the
    // connect event, so nothing happens until the host is pumped.
    ENetPeer* Connect(std::uint16_t port) {
        ENetAddress server{};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = port;
        return enet_host_connect(host, &server, rh::NetMessage::kChannelCount, 0);
    }
    void Send(const rh::NetMessage& m, bool reliable = true) { SendTo(peer, m, reliable); }
    static void SendTo(ENetPeer* p, const rh::NetMessage& m, bool reliable = true) {
        const auto bytes = m.Encode();
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // Reliable messages go on channel 0 and unreliable ones on channel 1, so a lost reliable
        // packet does not hold up motion states. ENet takes over the packet when the send
        // succeeds; only a refused packet is still ours to destroy.
        if (enet_peer_send(p, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    }
    // Pumps; `onMessage` sees every decoded message.
    void Service(const std::function<void(const rh::NetMessage&)>& onMessage = {}) {
        if (!host) return;
        ENetEvent e;
        // A timeout of 0 handles what is waiting and returns without blocking, so one thread can
        // pump several hosts in turn. The same call also sends queued packets, acknowledgements
        // and pings.
        while (enet_host_service(host, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT && e.peer == peer) {
                connected = true;
                Send(Hello());
            }
            if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer) gone = true;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (auto m = rh::NetMessage::Decode(e.packet->data, e.packet->dataLength)) {
                    if (m->type == rh::MsgType::Welcome) welcomed = true;
                    if (onMessage) onMessage(*m);
                    if (e.peer == peer) received.push_back(*m);
                }
                // A received packet belongs to the receiver, so it is freed here whether or not it
                // could be decoded.
                enet_packet_destroy(e.packet);
            }
        }
    }
    bool Got(rh::MsgType type) const {
        return std::any_of(received.begin(), received.end(),
                           [&](const rh::NetMessage& m) { return m.type == type; });
    }
};

// Two honest players racing in one room: motion at 20 Hz and an event a second each, both
// stamped with the send time, pumped by a thread of their own.
class HonestPair {
public:
    explicit HonestPair(std::uint16_t port) : a_("127.0.0.1", port), b_("127.0.0.1", port) {}

    bool Setup() {
        if (!WaitFor([&] {
                Pump();
                return a_.welcomed && b_.welcomed;
            }))
            return false;
        rh::NetMessage create = Message(rh::MsgType::CreateRoom);
        create.number = 2;
        create.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
        a_.Send(create);
        if (!WaitFor([&] {
                Pump();
                return a_.Got(rh::MsgType::RoomJoined);
            }))
            return false;
        b_.Send(Message(rh::MsgType::JoinRandom));
        if (!WaitFor([&] {
                Pump();
                return b_.Got(rh::MsgType::RoomJoined);
            }))
            return false;
        // The master starts the full room, as the lobby does, or the server would close it.
        rh::NetMessage start = Message(rh::MsgType::SetRoomFlags);
        start.flags = rh::NetMessage::kFlagVisible;
        a_.Send(start);
        for (Peer* p : {&a_, &b_}) {
            for (const auto& m : p->received)
                if (m.type == rh::MsgType::RoomJoined) actor_[p == &b_] = m.actor;
            rh::NetMessage spawn = Message(rh::MsgType::Spawn);
            spawn.viewId = actor_[p == &b_] * 100000 + 1;
            spawn.path = "Cars/Online/1";
            p->Send(spawn);
        }
        return true;
    }

    void Run() {
        // Set before the thread starts. From here on Pump throws away the stored messages, which
        // Setup still needed for its checks with Got.
        running_ = true;
        thread_ = std::thread([this] {
            std::uint64_t next = NowUs();
            while (!stop_) {
                const std::uint64_t now = NowUs();
                if (now >= next) {
                    // Advances from the planned time and not from the current one, so the rate
                    // stays at 20 a second. After a stall of 120 ms the missed states go out in
                    // the next passes, one pair per pass.
                    next += 50000;
                    SendState(0, now);
                    SendState(1, now);
                }
                Pump();
                // Kept short because a relay waiting in the socket is stamped only at the next
                // pump, so this pause adds to the measured latency.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // May be called more than once: main calls it before killing the server and the destructor
    // calls it again. The join has to come before the peers are destroyed, since the thread uses
    // them.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~HonestPair() { Stop(); }

    struct Window {
        std::vector<std::uint32_t> latencyUs;
        std::uint64_t sent = 0, received = 0;
    };
    // What happened since the last call.
    Window Take() {
        std::lock_guard lock(mutex_);
        Window w = std::move(window_);
        // Moving the window empties the vector but merely copies the two counters, so they need
        // this reset or they would be counted again in the next window.
        window_ = {};
        return w;
    }
    bool ServerKicked() const { return a_.gone || b_.gone; }

private:
    void SendState(int who, std::uint64_t now) {
        Peer& p = who == 0 ? a_ : b_;
        rh::NetMessage m = Message(rh::MsgType::State);
        m.viewId = actor_[who] * 100000 + 1;
        // Keeps the low 31 bits, so the stamp fits a signed field without turning negative. It
        // wraps after 2^31 microseconds, close to 36 minutes.
        m.state.time = static_cast<std::int32_t>(now & 0x7FFFFFFF);
        m.state.velocity = {0.0f, 0.0f, 20.0f};
        p.Send(m, false);
        // The lock covers only the counter, not the send: the peers belong to the pumping thread,
        // while the window is shared with the thread that calls Take.
        std::lock_guard lock(mutex_);
        ++window_.sent;
    }
    void Pump() {
        for (Peer* p : {&a_, &b_}) {
            p->Service([this](const rh::NetMessage& m) {
                if (m.type != rh::MsgType::StateRelay) return;
                const auto now = static_cast<std::uint32_t>(NowUs() & 0x7FFFFFFF);
                std::lock_guard lock(mutex_);
                // The mask makes the subtraction work across a wrap. A state stamped 0x7FFFFFF0
                // and received at 0x10 gives 0x20, so 32 microseconds. This relies on the relay
                // carrying the sender's time unchanged.
                window_.latencyUs.push_back((now - static_cast<std::uint32_t>(m.state.time)) &
                                            0x7FFFFFFF);
                ++window_.received;
            });
            if (running_) p->received.clear();
        }
    }

    Peer a_, b_;
    bool running_ = false;
    std::int32_t actor_[2] = {0, 0};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Window window_;
};

// A player alone in an open room, counting who comes and goes, pumped by a thread of its own.
class WaitingPlayer {
public:
    explicit WaitingPlayer(std::uint16_t port) : peer_("127.0.0.2", port) {}
    ~WaitingPlayer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Setup() {
        if (!WaitFor([&] {
                peer_.Service();
                return peer_.welcomed;
            }))
            return false;
        rh::NetMessage create = Message(rh::MsgType::CreateRoom);
        create.number = 2;
        create.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
        peer_.Send(create);
        if (!WaitFor([&] {
                peer_.Service();
                return peer_.Got(rh::MsgType::RoomJoined);
            }))
            return false;
        thread_ = std::thread([this] {
            while (!stop_) {
                peer_.Service([this](const rh::NetMessage& m) {
                    if (m.type == rh::MsgType::PlayerEntered || m.type == rh::MsgType::PlayerLeft)
                        ++callbacks_;
                    // Alone too long, or a churner's join left unstarted: it opens another.
                    if (m.type == rh::MsgType::RoomLeft) peer_.Send(PublicPair());
                });
                peer_.received.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        return true;
    }
    int callbacks() const { return callbacks_.load(); }

private:
    Peer peer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Atomic because RunAttack reads it through callbacks() while the pumping thread is still
    // adding to it.
    std::atomic<int> callbacks_{0};
};

// ---------------------------------------------------------------------------------------------
// Attacks.

// Attack traffic pumped on a thread until stopped.
class Attack {
public:
    // A subclass's members are already gone when this runs, so the thread has to be stopped
    // earlier if Step uses them. RunAttack calls Stop itself, and SlowHttp does so in its own
    // destructor.
    virtual ~Attack() { Stop(); }
    // Step runs on this thread only, with 1 ms of rest after each call, so subclasses can keep
    // plain counters and need no locks.
    void Start() {
        thread_ = std::thread([this] {
            while (!stop_) {
                Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // RunAttack asks for this after Stop has joined the thread, so the counters can be read
    // without a lock.
    virtual std::string Outcome() { return ""; }

protected:
    virtual void Step() = 0;
    std::atomic<bool> stop_{false};

private:
    std::thread thread_;
};

// Many ENet hosts, each with `perHost` connections, from consecutive loopback addresses.
class Swarm {
public:
    // `oneAddress`: every host on the same address (different ports).
    Swarm(int b, int hosts, int perHost, std::uint16_t port, bool oneAddress = false) {
        for (int h = 0; h < hosts; ++h) {
            const int n = oneAddress ? 0 : h;
            auto p = std::make_unique<Peer>(Loopback(b, 1 + n / 250, 1 + n % 250), port, perHost);
            extra_.push_back({});
            for (int i = 1; i < perHost && p->host; ++i) extra_.back().push_back(p->Connect(port));
            hosts_.push_back(std::move(p));
        }
    }
    ~Swarm() {
        ForEachPeer([](ENetPeer* p) { enet_peer_disconnect_now(p, 0); });
    }
    // `perHost` connections from each of these addresses.
    Swarm(const std::vector<std::string>& addresses, int perHost, std::uint16_t port) {
        for (const std::string& from : addresses) {
            auto p = std::make_unique<Peer>(from, port, perHost);
            extra_.push_back({});
            for (int i = 1; i < perHost && p->host; ++i) extra_.back().push_back(p->Connect(port));
            hosts_.push_back(std::move(p));
        }
    }
    // Every connection of every host.
    template <class F>
    void ForEachPeer(F f) {
        for (auto& h : hosts_) {
            if (!h->host) continue;
            for (std::size_t i = 0; i < h->host->peerCount; ++i) {
                ENetPeer* p = &h->host->peers[i];
                if (p->state == ENET_PEER_STATE_CONNECTED) f(p);
            }
        }
    }
    void Service(const std::function<void(ENetPeer*, const rh::NetMessage&)>& onMessage = {}) {
        for (auto& h : hosts_) {
            if (!h->host) continue;
            ENetEvent e;
            while (enet_host_service(h->host, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) Peer::SendTo(e.peer, Hello());
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    auto m = rh::NetMessage::Decode(e.packet->data, e.packet->dataLength);
                    if (m && onMessage) onMessage(e.peer, *m);
                    enet_packet_destroy(e.packet);
                }
            }
        }
    }
    int Connected() {
        int n = 0;
        ForEachPeer([&](ENetPeer*) { ++n; });
        return n;
    }

private:
    std::vector<std::unique_ptr<Peer>> hosts_;
    std::vector<std::vector<ENetPeer*>> extra_;
};

// The 250 addresses of one /24 the matchmaking attacks come from.
std::vector<std::string> AttackRange() {
    std::vector<std::string> addresses;
    for (int d = 2; d <= 251; ++d) addresses.push_back(Loopback(0, 0, d));
    return addresses;
}

// Four connections from each of 250 addresses, each holding a room that never starts: open
// (a waiting master that never starts its joiner), or closed alone (an idle room). A room the
// server closes is opened again at once.
class RoomSquatters : public Attack {
public:
    RoomSquatters(std::uint16_t port, bool closeThem)
        : swarm_(AttackRange(), 4, port), close_(closeThem) {}
    void Step() override {
        swarm_.Service([&](ENetPeer* p, const rh::NetMessage& m) {
            if (m.type == rh::MsgType::Welcome || m.type == rh::MsgType::RoomLeft ||
                m.type == rh::MsgType::CreateRoomFailed)
                due_.push_back(
                    {p, NowUs() + (m.type == rh::MsgType::CreateRoomFailed ? 1000000 : 0)});
            if (m.type == rh::MsgType::RoomJoined) {
                if (m.flags & rh::NetMessage::kFlagCreated) {
                    ++held_;
                    holders_.push_back(p);
                } else {
                    ++paired_;  // its request was taken as a join of another's waiting room
                }
                if (close_) {
                    rh::NetMessage flags = Message(rh::MsgType::SetRoomFlags);
                    Peer::SendTo(p, flags);
                }
            }
            if (m.type == rh::MsgType::RoomLeft) {
                const auto it = std::find(holders_.begin(), holders_.end(), p);
                if (it != holders_.end()) {
                    holders_.erase(it);
                    --held_;
                }
            }
            if (m.type == rh::MsgType::CreateRoomFailed) ++refused_;
            peak_ = std::max(peak_, held_);
        });
        const std::uint64_t now = NowUs();
        std::erase_if(due_, [&](const Due& d) {
            if (now < d.atUs) return false;
            Peer::SendTo(d.peer, PublicPair());
            return true;
        });
    }
    std::string Outcome() override {
        return std::to_string(swarm_.Connected()) + " of 1000 connections kept, at most " +
               std::to_string(peak_) + " rooms of their own at once, " + std::to_string(paired_) +
               " requests taken as joins of each other's, " + std::to_string(refused_) + " refused";
    }

private:
    struct Due {
        ENetPeer* peer;
        std::uint64_t atUs;
    };
    Swarm swarm_;
    bool close_;
    std::vector<Due> due_;
    std::vector<ENetPeer*> holders_;
    int held_ = 0, peak_ = 0, refused_ = 0, paired_ = 0;
};

// 40 connections from each of 250 addresses that say hello and then nothing.
class HelloOnly : public Attack {
public:
    explicit HelloOnly(std::uint16_t port) : swarm_(AttackRange(), 40, port) {}
    void Step() override {
        swarm_.Service([&](ENetPeer*, const rh::NetMessage& m) {
            if (m.type == rh::MsgType::Welcome) ++welcomed_;
            if (m.type == rh::MsgType::Rejected) ++refused_;
        });
    }
    std::string Outcome() override {
        return std::to_string(welcomed_) + " of 10000 welcomed, " + std::to_string(refused_) +
               " told they were refused, " + std::to_string(swarm_.Connected()) +
               " still connected";
    }

private:
    Swarm swarm_;
    int welcomed_ = 0, refused_ = 0;
};

// Four connections from each of 250 addresses, each opening a room once and then only keeping
// it alive: a small message every 5 s, never a start, never a new room.
class KeepAliveRooms : public Attack {
public:
    explicit KeepAliveRooms(std::uint16_t port) : swarm_(AttackRange(), 4, port) {}
    void Step() override {
        swarm_.Service([&](ENetPeer* p, const rh::NetMessage& m) {
            if (m.type == rh::MsgType::Welcome) Peer::SendTo(p, PublicPair());
            if (m.type == rh::MsgType::RoomJoined) ++held_;
            if (m.type == rh::MsgType::RoomLeft) --held_;
            peak_ = std::max(peak_, held_);
        });
        if (NowUs() < nextUs_) return;
        nextUs_ = NowUs() + 5000000;
        rh::NetMessage ping = Message(rh::MsgType::RaiseEvent);
        ping.code = 9;
        swarm_.ForEachPeer([&](ENetPeer* p) { Peer::SendTo(p, ping); });
    }
    std::string Outcome() override {
        return "rooms held: at most " + std::to_string(peak_) + ", at the end " +
               std::to_string(held_);
    }

private:
    Swarm swarm_;
    std::uint64_t nextUs_ = 0;
    int held_ = 0, peak_ = 0;
};

// 100 connections, each sending one 31 MB reliable packet.
class BigPackets : public Attack {
public:
    explicit BigPackets(std::uint16_t port) : swarm_(20, 100, 1, port), data_(31 << 20, 0x42) {}
    void Step() override {
        swarm_.Service();
        swarm_.ForEachPeer([&](ENetPeer* p) {
            // Each connection gets one packet and the total stops at 100. A connection is noted
            // only when its send was accepted, so a refused one is tried again in a later step.
            if (sent_.size() >= 100 || std::find(sent_.begin(), sent_.end(), p) != sent_.end())
                return;
            // One buffer serves every packet: the attacker need not hold 3 GB itself.
            ENetPacket* packet =
                enet_packet_create(data_.data(), data_.size(),
                                   ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_NO_ALLOCATE);
            if (enet_peer_send(p, 0, packet) == 0) sent_.push_back(p);
        });
    }
    std::string Outcome() override {
        return std::to_string(sent_.size()) + " packets of 31 MB sent";
    }

private:
    Swarm swarm_;
    // The queued packets point into this buffer and do not copy it, so it must not be resized or
    // changed while the attack runs.
    std::vector<std::uint8_t> data_;
    std::vector<ENetPeer*> sent_;
};

// 999 connections from one address, each creating a room and holding it.
class RoomHoarder : public Attack {
public:
    explicit RoomHoarder(std::uint16_t port) : swarm_(30, 1, 999, port) {}
    void Step() override {
        swarm_.Service([&](ENetPeer* p, const rh::NetMessage& m) {
            // The welcome is the cue to create a room, so each connection asks as soon as the
            // server has accepted it. The join answer that follows is what gets counted.
            if (m.type == rh::MsgType::Welcome) {
                rh::NetMessage create = Message(rh::MsgType::CreateRoom);
                create.number = 2;
                create.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
                Peer::SendTo(p, create);
            }
            if (m.type == rh::MsgType::RoomJoined) ++rooms_;
        });
    }
    std::string Outcome() override {
        return std::to_string(swarm_.Connected()) + " of 999 connections kept, " +
               std::to_string(rooms_) + " rooms held";
    }

private:
    Swarm swarm_;
    int rooms_ = 0;
};

// 4,500 connections from one address that say hello and then nothing.
class IdleHorde : public Attack {
public:
    // Two hosts of 2,250 connections make the 4,500. One host could not hold them, because ENet
    // allows at most 4,095 peers per host. Both use the same address with different ports.
    explicit IdleHorde(std::uint16_t port) : swarm_(40, 2, 2250, port, true) {}
    // Pumping goes on although nothing is said: it lets ENet answer and send pings, without which
    // the connections would time out by themselves.
    void Step() override { swarm_.Service(); }
    std::string Outcome() override {
        return std::to_string(swarm_.Connected()) + " of 4500 connections kept";
    }

private:
    Swarm swarm_;
};

// Joins and leaves the open rooms as fast as the server lets it, from one address: four
// connections, each within its message budget, asking again 50 ms after every answer.
class Churner : public Attack {
public:
    explicit Churner(std::uint16_t port) : swarm_(50, 1, 4, port) {}
    void Step() override {
        const std::uint64_t now = NowUs();
        swarm_.Service([&](ENetPeer* p, const rh::NetMessage& m) {
            // Each answer plans the connection's next request, so the cycle keeps itself going. A
            // join and a leave each wait 50 ms, so one connection joins at most about 10 times a
            // second and the four together about 40 times.
            if (m.type == rh::MsgType::Welcome || m.type == rh::MsgType::RoomLeft ||
                m.type == rh::MsgType::JoinRandomFailed)
                due_.push_back({p, now + 50000, rh::MsgType::JoinRandom});
            if (m.type == rh::MsgType::RoomJoined) {
                ++joins_;
                due_.push_back({p, now + 50000, rh::MsgType::LeaveRoom});
            }
        });
        // The predicate sends each request that is due and removes it in the same pass; the others
        // stay for a later step.
        std::erase_if(due_, [&](const Due& d) {
            if (now < d.atUs) return false;
            Peer::SendTo(d.peer, Message(d.type));
            return true;
        });
    }
    std::string Outcome() override { return std::to_string(joins_) + " joins got through"; }

private:
    struct Due {
        ENetPeer* peer;
        std::uint64_t atUs;
        rh::MsgType type;
    };
    Swarm swarm_;
    std::vector<Due> due_;
    int joins_ = 0;
};

// 1,000 connections from 63 addresses, each sending 20 undecodable packets a second, spread
// over the second as independent senders would be.
class GarbageSenders : public Attack {
public:
    explicit GarbageSenders(std::uint16_t port) : swarm_(60, 63, 16, port) {}
    void Step() override {
        swarm_.Service();
        // Sender k sends in the k-th 50 µs of every 50 ms.
        const std::uint64_t now = NowUs();
        // Turns the times of the last step and this one into slots 0 to 999 within the 50 ms
        // cycle. From 49,900 to 51,000 microseconds is slot 998 to slot 20.
        const std::uint64_t from = last_ % 50000 / 50, to = now % 50000 / 50;
        last_ = now;
        int k = 0;
        const std::uint8_t junk[] = {0xFF, 0x13, 0x37};
        swarm_.ForEachPeer([&](ENetPeer* p) {
            // The 63 hosts with 16 connections each give 1,008, so slots from 1000 on are left
            // out. The range is half open, which keeps a sender from firing in two neighbouring
            // steps; when it wraps, as from 998 to 20, slots 998, 999 and 0 to 19 send.
            const auto slot = static_cast<std::uint64_t>(k++);
            if (slot >= 1000 ||
                !(from <= to ? slot >= from && slot < to : slot >= from || slot < to))
                return;
            enet_peer_send(p, 0, enet_packet_create(junk, sizeof junk, ENET_PACKET_FLAG_RELIABLE));
        });
    }

private:
    Swarm swarm_;
    std::uint64_t last_ = NowUs();
};

// ---------------------------------------------------------------------------------------------
// HTTP.

int TcpConnect(const std::string& from, std::uint16_t port) {
    // The socket does not block, so connect returns at once with the handshake under way, and a
    // failure shows only in later calls. The caller owns the descriptor and must close it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    server.sin_port = htons(port);
    // Fixes the source address the server will see; the port is left at 0 for the system to
    // choose.
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
    return fd;
}

// One request on a fresh connection; the whole answer, "" when none came within 2 s.
std::string HttpGet(std::uint16_t port, const std::string& extraHeaders = "") {
    const int fd = TcpConnect("127.0.0.1", port);
    const std::string request =
        "GET /config HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "Connection: close\r\n\r\n";
    std::string answer;
    bool written = false;
    const auto start = Clock::now();
    while (Seconds(start) < 2.0) {
        // Waits first for the socket to become writable, which is how a non-blocking connect
        // reports that it is done, and then for the answer.
        pollfd p{fd, static_cast<short>(written ? POLLIN : POLLOUT), 0};
        if (poll(&p, 1, 20) <= 0) continue;
        if (!written) {
            written = send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
            continue;
        }
        char chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection, which the Connection: close header asked
        // for, so it marks the end of the answer. An error ends the loop too, and what has arrived
        // so far is returned.
        if (n <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

// 14 clients sending one header line every 2 s and 100 idle connections, from 10 addresses,
// each connecting again when closed.
class SlowHttp : public Attack {
public:
    explicit SlowHttp(std::uint16_t port) : port_(port) {
        // The first 14 are the slow ones. A descriptor of -1 with a due time of 0 makes each
        // client connect in the first step.
        for (int i = 0; i < 114; ++i) clients_.push_back({-1, i < 14, 0});
    }
    ~SlowHttp() override {
        // The thread has to be joined before the descriptors are closed, or Step could still use a
        // number that has been closed or reused.
        Stop();
        for (auto& c : clients_)
            if (c.fd >= 0) close(c.fd);
    }
    void Step() override {
        const std::uint64_t now = NowUs();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client& c = clients_[i];
            char probe[256];
            // Zero from recv means the server closed the connection. A negative result counts as
            // still open, since it is also what a quiet connection gives, and any data that
            // arrives is thrown away.
            if (c.fd >= 0 && recv(c.fd, probe, sizeof probe, MSG_DONTWAIT) == 0) {
                close(c.fd);
                c.fd = -1;
                c.nextLineUs = now + 100000;  // connects again a little later
                ++closedByServer_;
            }
            if (c.fd < 0 && now >= c.nextLineUs) {
                c.fd = TcpConnect(Loopback(70, 0, 1 + static_cast<int>(i % 10)), port_);
                if (c.slow) send(c.fd, "GET /config HTTP/1.1\r\n", 22, MSG_NOSIGNAL);
                c.nextLineUs = now + 2000000;
            }
            // The empty line that would end the headers is never sent, so the request stays
            // unfinished for as long as the server keeps the connection.
            if (c.fd >= 0 && c.slow && now >= c.nextLineUs) {
                send(c.fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
                c.nextLineUs = now + 2000000;
            }
        }
    }
    std::string Outcome() override {
        return std::to_string(closedByServer_) + " attacker connections closed by the server";
    }

private:
    struct Client {
        int fd;
        bool slow;
        // Has two uses: while the client is disconnected it is the earliest time to connect again,
        // and while a slow client is connected it is when its next header line is due.
        std::uint64_t nextLineUs;
    };
    std::uint16_t port_;
    std::vector<Client> clients_;
    int closedByServer_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The run.

double Percentile(std::vector<std::uint32_t> v, double q) {
    if (v.empty()) return 0.0;
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

// Well-behaved newcomers from an address of their own: connect, join or create a room, leave.
int Newcomers(std::uint16_t port, int b, int count) {
    int admitted = 0;
    for (int i = 0; i < count; ++i) {
        Peer p(Loopback(b, 0, 1 + i), port);
        // Received messages stay in the list, so Got keeps returning true on every pass. These
        // flags make each request go out once.
        bool asked = false, created = false;
        WaitFor([&] {
            p.Service();
            if (p.welcomed && !asked) {
                p.Send(Message(rh::MsgType::JoinRandom));
                asked = true;
            }
            if (p.Got(rh::MsgType::JoinRandomFailed) && !created) {
                rh::NetMessage create = Message(rh::MsgType::CreateRoom);
                create.number = 2;
                p.Send(create);
                created = true;
            }
            return p.Got(rh::MsgType::RoomJoined) || p.Got(rh::MsgType::CreateRoomFailed) || p.gone;
        });
        if (p.Got(rh::MsgType::RoomJoined)) ++admitted;
        // Tells the server at once without waiting for an answer, because the host is destroyed at
        // the end of this pass.
        if (p.peer) enet_peer_disconnect_now(p.peer, 0);
    }
    return admitted;
}

// Honest players searching as the lobby does, all pressing in the same instant, each from a /24
// of its own: a random join, a room for two when none is found, the master's start once the
// room is full; a room the server closes under them, or one whose master says nothing for 8 s,
// and they search again. Reports how many were matched within 30 s and the time it took.
std::string MatchProbe(std::uint16_t port, int players = 20) {
    struct Player {
        std::unique_ptr<Peer> peer;
        bool inRoom = false, master = false, matched = false, leaving = false;
        int count = 0;
        std::uint64_t joinedUs = 0, matchedUs = 0;
    };
    std::vector<Player> ps;
    for (int i = 0; i < players; ++i)
        ps.push_back({std::make_unique<Peer>(Loopback(1, 10 + i, 1), port)});
    WaitFor([&] {
        for (auto& p : ps) p.peer->Service();
        return std::all_of(ps.begin(), ps.end(), [](const Player& p) { return p.peer->welcomed; });
    });
    const std::uint64_t pressed = NowUs();
    for (auto& p : ps) p.peer->Send(Message(rh::MsgType::JoinRandom));
    const auto search = [](Player& p) {
        p.inRoom = p.master = p.leaving = false;
        p.peer->Send(Message(rh::MsgType::JoinRandom));
    };
    WaitFor(
        [&] {
            for (auto& p : ps) {
                p.peer->Service([&](const rh::NetMessage& m) {
                    if (p.matched) return;
                    switch (m.type) {
                        case rh::MsgType::JoinRandomFailed:
                            p.peer->Send(PublicPair());
                            break;
                        case rh::MsgType::CreateRoomFailed:
                            search(p);
                            break;
                        case rh::MsgType::RoomJoined:
                            p.inRoom = true;
                            p.master = m.actor == m.master;
                            p.count = static_cast<int>(m.actors.size());
                            p.joinedUs = NowUs();
                            break;
                        case rh::MsgType::PlayerEntered:
                            ++p.count;
                            break;
                        case rh::MsgType::PlayerLeft:
                            --p.count;
                            break;
                        case rh::MsgType::RoomFlags:  // the master's start
                            if (!(m.flags & rh::NetMessage::kFlagOpen) && p.count == 2) {
                                p.matched = true;
                                p.matchedUs = NowUs();
                            }
                            break;
                        case rh::MsgType::RoomLeft:
                            search(p);
                            break;
                        default:
                            break;
                    }
                });
                if (p.matched || !p.inRoom) continue;
                if (p.master && p.count == 2) {
                    rh::NetMessage start = Message(rh::MsgType::SetRoomFlags);
                    start.flags = rh::NetMessage::kFlagVisible;
                    p.peer->Send(start);
                    p.master = false;  // sent once
                } else if (!p.master && !p.leaving && NowUs() - p.joinedUs > 8000000) {
                    p.leaving = true;
                    p.peer->Send(Message(rh::MsgType::LeaveRoom));
                }
            }
            return std::all_of(ps.begin(), ps.end(), [](const Player& p) { return p.matched; });
        },
        30.0);
    std::vector<std::uint32_t> us;
    for (const auto& p : ps)
        if (p.matched) us.push_back(static_cast<std::uint32_t>(p.matchedUs - pressed));
    std::string left;
    for (const auto& p : ps)
        if (!p.matched)
            left += std::string(" [") +
                    (p.inRoom ? (p.master ? "master, " : "joiner, ") : "no room, ") +
                    std::to_string(p.count) + " in the room]";
    for (auto& p : ps)
        if (p.peer->peer) enet_peer_disconnect_now(p.peer->peer, 0);
    char text[200];
    std::snprintf(text, sizeof text,
                  "honest searchers matched: %zu of %d, time to match p50 %.0f ms, p99 %.0f ms",
                  us.size(), players, Percentile(us, 0.5), Percentile(us, 0.99));
    return text + (left.empty() ? "" : "; unmatched:" + left);
}

struct Report {
    std::string name;
    double seconds;
    // A factory and not an object, so an attack opens its connections only when its turn comes.
    std::function<std::unique_ptr<Attack>()> make;
    // Checked while the attack runs; returns a line of its own figures.
    std::function<std::string()> during = nullptr;
    // Called as the attack starts and once it has stopped; the second call's line is shown.
    std::function<std::string(bool stopped)> around = nullptr;
};

// Runs one attack and prints the differences between readings taken before and after it. The
// server and the honest pair carry on from one attack to the next, so what an attack leaves behind
// can show in the next figures.
void RunAttack(const Report& r, ServerProcess& server, HonestPair& honest) {
    auto attack = r.make();
    const double cpu0 = server.CpuSeconds();
    const auto log0 = server.LogBytes();
    std::uint64_t peakRss = 0;
    // Throws away what gathered since the last report, so the window holds only this attack.
    honest.Take();
    if (r.around) r.around(false);
    attack->Start();
    const auto start = Clock::now();
    std::string during;
    std::thread sampler([&] {
        while (Seconds(start) < r.seconds) {
            // Only the sampler writes the peak while it runs, and it is read after the join, so it
            // needs no lock.
            peakRss = std::max(peakRss, server.RssKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The extra check starts halfway through, when the attack has had time to build up. If it
    // takes longer than the remaining half, the attack goes on until it is done.
    std::this_thread::sleep_for(std::chrono::duration<double>(r.seconds / 2));
    if (r.during) during = r.during();
    sampler.join();
    // Measured and not taken from r.seconds, because a long check stretches the run and the CPU
    // share would come out too high.
    const double wall = Seconds(start);
    const double cores = (server.CpuSeconds() - cpu0) / wall;
    const auto logBytes = server.LogBytes() - log0;
    attack->Stop();
    const std::string around = r.around ? r.around(true) : "";
    const HonestPair::Window w = honest.Take();
    // Each state sent by one player should reach the other once, so the two counts compare
    // directly: 320 sent and 312 received is a loss of 2.5 %. States under way at the window's
    // edges can make this slightly negative, which is why it is cut at 0 when printed.
    const double loss =
        w.sent > 0 ? 100.0 * (1.0 - static_cast<double>(w.received) / static_cast<double>(w.sent))
                   : 100.0;
    std::printf("== %s (%.0f s)\n", r.name.c_str(), wall);
    std::printf("  honest relay: p50 %.2f ms, p99 %.2f ms, loss %.2f %% (%llu states)\n",
                Percentile(w.latencyUs, 0.5), Percentile(w.latencyUs, 0.99), std::max(0.0, loss),
                static_cast<unsigned long long>(w.sent));
    std::printf("  server: peak RSS %.1f MB, CPU %.2f cores, log %.1f KB\n", peakRss / 1024.0,
                cores, static_cast<double>(logBytes) / 1024.0);
    const std::string outcome = attack->Outcome();
    if (!outcome.empty()) std::printf("  attack: %s\n", outcome.c_str());
    if (!during.empty()) std::printf("  %s\n", during.c_str());
    if (!around.empty()) std::printf("  %s\n", around.c_str());
    std::fflush(stdout);
}

// Odd command lines: the exit status and last line, or that it had to be killed.
void ProbeCommandLines(const std::string& exe) {
    std::printf("== command lines\n");
    const std::vector<std::vector<std::string>> lines = {
        {"--max-rooms", "1000000"},
        {"--config", "/dev/urandom", "--port", "0", "--http-port", "0"},
        {"--port=0", "--http-port=0", "--config=/dev/zero"},
        {"positional"},
        {"--port", "99999"},
    };
    int n = 0;
    for (const auto& args : lines) {
        ServerProcess p("probe" + std::to_string(n++));
        p.Start(exe, args);
        // Gives -1 for a server that started in spite of the arguments and had to be killed; any
        // other value is its own exit status.
        const int status = p.WaitExit(3.0);
        const std::string last = p.LastLine();  // says why
        std::string shown;
        for (const auto& a : args) shown += " " + a;
        std::printf("  roadhop-server%s: %s; \"%s\"\n", shown.c_str(),
                    status < 0 ? "still running after 3 s, killed"
                               : ("exit " + std::to_string(status)).c_str(),
                    last.c_str());
    }
    // The default and the largest server allowed: their I/O threads and what they cost idle.
    for (const char* rooms : {"1000", "130000"}) {
        ServerProcess idle(std::string("idle") + rooms);
        idle.Start(exe, {"--max-rooms", rooms, "--port", "0"});
        // Waits until the server listens, so the work of starting up is not counted as idle CPU.
        idle.Find("listening on 127.0.0.1:");
        const double cpu0 = idle.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::printf("  --max-rooms %s: %d threads, idle CPU %.3f cores\n", rooms, idle.threads(),
                    (idle.CpuSeconds() - cpu0) / 3.0);
    }
    // SIGTERM at once, while it starts.
    ServerProcess early("early");
    early.Start(exe, {"--port", "0", "--max-rooms", "130000"});
    // The short wait aims the signal at the start-up phase, before the large server is likely to
    // have finished setting up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto sent = Clock::now();
    early.Signal(SIGTERM);
    const int status = early.WaitExit(5.0);
    std::printf("  SIGTERM 30 ms after start: %s after %.2f s; \"%s\"\n",
                status < 0      ? "ignored, killed"
                : status == 143 ? "ended by the signal"
                                : ("exit " + std::to_string(status)).c_str(),
                Seconds(sent), early.LastLine().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string exe =
        (fs::canonical("/proc/self/exe").parent_path().parent_path() / "roadhop-server").string();
    double seconds = 8.0;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--server") exe = argv[i + 1];
        if (key == "--only") only = argv[i + 1];
        if (key == "--seconds") seconds = std::clamp(std::atof(argv[i + 1]), 2.0, 30.0);
    }
    rh::EnetLibrary::Ensure();
    const fs::path config =
        fs::temp_directory_path() / ("roadhop-hostile-config-" + std::to_string(getpid()));
    {
        // 7.5 KB, as large as a real document with its texts.
        std::ofstream out(config);
        out << R"({"Version": 1, "pad": ")" << std::string(7600, 'v') << "\"}";
    }
    ServerProcess server("server");
    if (!server.Start(exe, {"--port", "0", "--http-port", "0", "--config", config.string()})) {
        std::fprintf(stderr, "hostile load: cannot start %s\n", exe.c_str());
        return 1;
    }
    const int port = server.Find("listening on 127.0.0.1:");
    const int httpPort = server.Find(" at http://127.0.0.1:");
    if (port <= 0 || httpPort <= 0) {
        std::fprintf(stderr, "hostile load: the server did not start:\n%s", server.Log().c_str());
        return 1;
    }
    const auto p = static_cast<std::uint16_t>(port);
    const auto hp = static_cast<std::uint16_t>(httpPort);
    HonestPair honest(p);
    if (!honest.Setup()) {
        std::fprintf(stderr, "hostile load: the honest pair found no room\n");
        return 1;
    }
    honest.Run();
    std::printf("server pid RSS at rest %.1f MB\n", server.RssKb() / 1024.0);

    // Only while the churn runs: a player that never starts is itself a room squatter.
    std::unique_ptr<WaitingPlayer> waiting;
    auto newcomers = [&](int b) {
        return [&, b] {
            return "newcomers admitted: " + std::to_string(Newcomers(p, b, 5)) + " of 5";
        };
    };
    const auto probe = [&] { return MatchProbe(p); };
    // The same search without any attack, to compare with.
    std::printf("== no attack\n  %s\n", MatchProbe(p).c_str());
    std::fflush(stdout);
    const std::vector<Report> reports = {
        {"1,000 open rooms from 250 addresses that never start", seconds,
         [&] { return std::make_unique<RoomSquatters>(p, false); }, probe},
        {"1,000 idle closed rooms from 250 addresses", seconds,
         [&] { return std::make_unique<RoomSquatters>(p, true); }, probe},
        {"10,000 hello-only connections from 250 addresses", seconds,
         [&] { return std::make_unique<HelloOnly>(p); }, probe},
        {"1,000 keep-alive-only rooms from 250 addresses", std::max(seconds, 40.0),
         [&] { return std::make_unique<KeepAliveRooms>(p); }, probe},
        {"100 connections sending one 31 MB packet each", seconds,
         [&] { return std::make_unique<BigPackets>(p); }, newcomers(21)},
        {"999 connections from one address each creating a room", seconds,
         [&] { return std::make_unique<RoomHoarder>(p); }, newcomers(31)},
        {"4,500 idle connections from one address", seconds,
         [&] { return std::make_unique<IdleHorde>(p); }, newcomers(41)},
        {"join and leave churn into a waiting player's room", seconds,
         [&] { return std::make_unique<Churner>(p); }, nullptr,
         [&, before = 0](bool stopped) mutable {
             if (!stopped) {
                 waiting = std::make_unique<WaitingPlayer>(p);
                 if (!waiting->Setup())
                     std::fprintf(stderr, "hostile load: the waiting player has no room\n");
                 before = waiting->callbacks();
                 return std::string();
             }
             char text[128];
             std::snprintf(text, sizeof text, "waiting player: %d enter/leave callbacks in %.0f s",
                           waiting->callbacks() - before, seconds);
             waiting.reset();
             return std::string(text);
         }},
        {"1,000 garbage senders from 63 addresses", seconds,
         [&] { return std::make_unique<GarbageSenders>(p); }, newcomers(61)},
        {"14 slow and 100 idle HTTP clients", seconds,
         [&] { return std::make_unique<SlowHttp>(hp); },
         [&] {
             int served = 0;
             std::vector<std::uint32_t> us;
             for (int i = 0; i < 10; ++i) {
                 const auto t0 = NowUs();
                 served += HttpGet(hp).find("HTTP/1.1 200 OK") == 0;
                 us.push_back(static_cast<std::uint32_t>(NowUs() - t0));
             }
             const std::string ranged = HttpGet(hp, "Range: bytes=0-,0-,0-,0-,0-,0-,0-,0-\r\n");
             return "honest GETs served " + std::to_string(served) + " of 10, p50 " +
                    std::to_string(Percentile(us, 0.5)) + " ms; a many-range GET returned " +
                    std::to_string(ranged.size()) + " bytes for a " +
                    std::to_string(fs::file_size(config)) + "-byte document";
         }},
    };
    for (const Report& r : reports)
        if (r.name.find(only) != std::string::npos) RunAttack(r, server, honest);
    std::printf("honest pair still connected: %s\n", honest.ServerKicked() ? "no" : "yes");
    honest.Stop();
    server.Kill();
    fs::remove(config);
    ProbeCommandLines(exe);
    return 0;
}
