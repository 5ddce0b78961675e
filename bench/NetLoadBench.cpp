// Load run of the room server on loopback: many rooms of two bots each, every bot sending its
// car's motion 20 times a second and an event every second. Reports the rooms held, the server
// thread's CPU per 1,000 rooms (median of three windows) and relay latency percentiles, bot to
// bot and, apart, the part spent inside the server (read off its socket to relay sent), so a
// slow bot side is not taken for a slow server.
//
//   roadhop_bench_netload [--rooms N (default 5000)] [--seconds S (default 9)] [--threads T]
//                         [--io-threads T (the server's, default its own choice)]
//                         [--instances N (servers sharing a room directory in a Redis of
//                          the bench's own, default 1 and no directory)]
//
// With several instances each room's two bots connect to the same one, as a player's game
// does after the directory's redirect, and the figures are those of all instances together.
//
// With --server PATH the server is that roadhop-server program, started by the bench as its
// own process (one instance, no directory): its CPU and memory are read from /proc apart from
// the bots', and reported per 1,000 rooms, with its RSS before any bot came and the bots' own
// CPU beside it.
//
// Bounded: at most 6,000 rooms and 60 measured seconds, and every setup phase gives up after
// 60 seconds, so the run always ends by itself. Loopback only.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/EnetLibrary.h"
#include "platform/net/NetIds.h"
#include "platform/net/NetMessage.h"
#include "server/RelayDelayHistogram.h"
#include "server/RoomServer.h"
#include "tests/support/RedisProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RunOptions {
    int rooms = 5000;
    double seconds = 9.0;
    int threads = 8;
    int ioThreads = 0;  // the server's; 0 lets it choose
    int instances = 1;
    std::string server;  // an external roadhop-server to start, or empty: in this process
};

// All bots live in this one process and measure from this one moment, so a stamp written by one
// swarm's thread can be subtracted from a time read on another's. It is set before main starts any
// thread.
const Clock::time_point kEpoch = Clock::now();

std::uint64_t NowUs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kEpoch).count());
}

// The bench reads a state's time field as microseconds (mod 2^31); the server relays it as is.
std::int32_t Stamp(std::uint64_t us) {
    // Keeping the low 31 bits makes the value fit a signed 32-bit field without going negative. It
    // starts again from 0 after 2^31 us, about 35.8 minutes.
    return static_cast<std::int32_t>(us & 0x7FFFFFFF);
}
std::uint32_t Age(std::int32_t stamp, std::uint64_t nowUs) {
    // Unsigned subtraction and the same 31-bit mask keep the age right across a wrap: sent at
    // 0x7FFFFFF0 and read at 0x10, the difference is 0x80000020, masked to 0x20, so 32 us. An age
    // of 2^31 us or more would come out too small.
    return (static_cast<std::uint32_t>(Stamp(nowUs)) - static_cast<std::uint32_t>(stamp)) &
           0x7FFFFFFF;
}

// The order of the values matters: Act compares with >= Join, so a joiner still without a room
// goes on asking during Play. main moves the phase forward and the swarms' threads read it; Leave
// ends their loops.
enum class Phase { Connect, Create, Join, Play, Leave };

// Bots sharing a few ENet hosts, pumped by one thread. The server's listeners share one port and
// the kernel picks one by the client socket's address, so the bots are spread over enough client
// sockets for that pick to spread them evenly.
class BotSwarm {
public:
    // One simulated player. The flags follow its progress from welcomed through asked and inRoom
    // to spawned, and Lost clears them together so that the bot goes through all the steps again
    // on a new connection.
    struct Bot {
        ENetAddress address{};
        ENetHost* host = nullptr;
        ENetPeer* peer = nullptr;
        bool creator = false;
        bool welcomed = false;
        // Set while a room request is out, so Act does not send another on each pass. A refusal or
        // a lost connection clears it.
        bool asked = false;
        bool inRoom = false;
        bool spawned = false;
        std::int32_t actor = 0;
        std::uint64_t nextStateUs = 0;
        std::uint64_t nextEventUs = 0;
        std::uint64_t askAgainUs = 0;
    };

    // With ownAddresses each ENet host sends from a loopback address of its own (a real
    // server's per-address and per-range limits stop 10,000 connections from one).
    BotSwarm(int firstBot, int count, const std::vector<std::uint16_t>& ports,
             bool ownAddresses = false, bool joinRandom = false)
        : phases_(static_cast<std::uint64_t>(firstBot) + 1), joinRandom_(joinRandom) {
        const int hostCount = (count + kBotsPerHost - 1) / kBotsPerHost;
        for (int h = 0; h < hostCount; ++h) {
            const int peers = std::min(kBotsPerHost, count - h * kBotsPerHost);
            const int g = firstBot / kBotsPerHost + h;
            ENetAddress from{};
            // A /24 of its own each: the server holds a range to a quarter of its rooms.
            const std::string ip =
                "127." + std::to_string(1 + g / 250) + "." + std::to_string(g % 250) + ".1";
            enet_address_set_host_ip(&from, ip.c_str());
            ENetHost* host = enet_host_create(ownAddresses ? &from : nullptr, peers,
                                              rh::NetMessage::kChannelCount, 0, 0);
            enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 2 * 1024 * 1024);
            enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 2 * 1024 * 1024);
            hosts_.push_back(host);
            fds_.push_back({host->socket, POLLIN, 0});
        }
        bots_.resize(count);
        for (int i = 0; i < count; ++i) {
            bots_[i].host = hosts_[i / kBotsPerHost];
            enet_address_set_host_ip(&bots_[i].address, "127.0.0.1");
            // A room's creator and joiner (consecutive bots) reach the same port.
            bots_[i].address.port = ports[((firstBot + i) / 2) % ports.size()];
            bots_[i].creator = (firstBot + i) % 2 == 0;
        }
    }
    ~BotSwarm() {
        for (ENetHost* host : hosts_) enet_host_destroy(host);
    }

    // The body of a swarm's thread. Each pass waits, lets Act queue what is due, then services the
    // hosts, which sends it and hands incoming events to Handle. ENet hosts are not thread-safe,
    // so after construction they are touched from this thread until it is joined.
    void Run(const std::atomic<Phase>& phase, const std::atomic<bool>& measuring) {
        std::uint64_t lastPass = 0;
        while (phase.load() != Phase::Leave) {
            // Paced like the server (every ENet pass walks all of the swarm's connections), and
            // woken by traffic in between.
            const std::uint64_t since = NowUs() - lastPass;
            if (since < 250) std::this_thread::sleep_for(std::chrono::microseconds(250 - since));
            // Just a wait of at most 1 ms that traffic cuts short; which sockets are ready is not
            // looked at. Every host is serviced anyway, because ENet also needs the call to send,
            // resend and time out.
            poll(fds_.data(), fds_.size(), 1);
            lastPass = NowUs();
            const Phase now = phase.load();
            Act(now);
            for (ENetHost* host : hosts_) {
                ENetEvent e;
                // enet_host_service does the socket work and returns one event; the inner loop
                // takes the others already queued without touching the socket again. The outer
                // loop repeats until nothing is left.
                while (enet_host_service(host, &e, 0) > 0) {
                    do {
                        Handle(e, measuring.load());
                    } while (enet_host_check_events(host, &e) > 0);
                }
            }
        }
        // main has already stopped the servers when it sets Leave, so there is nobody to answer an
        // orderly disconnect. This form sends the notice and drops the peer without waiting for an
        // event.
        for (Bot& b : bots_) {
            if (b.peer) enet_peer_disconnect_now(b.peer, 0);
        }
        for (ENetHost* host : hosts_) enet_host_flush(host);
    }

    // Read by the main thread while the swarm runs.
    int welcomed() const { return welcomed_.load(); }
    int inRoom() const { return inRoom_.load(); }
    int creatorsInRoom() const { return creatorsInRoom_.load(); }
    // Every event leads back to its bot through peer->data, which Act sets right after
    // enet_host_connect and before the host is next serviced.
    void Handle(ENetEvent& e, bool measuring) {
        Bot& bot = *static_cast<Bot*>(e.peer->data);
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
            // A deceleration of 0 keeps ENet from lowering its packet throttle when round trips
            // grow. Otherwise it would drop unreliable states at the sender, and they would count
            // as undelivered.
            enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            Send(bot, Hello());
        }
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) Lost(bot);
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            Receive(bot, e.packet, measuring);
            // A received packet belongs to the receiver, so it is freed here once Receive is done
            // with its bytes.
            enet_packet_destroy(e.packet);
        }
    }

    int size() const { return static_cast<int>(bots_.size()); }

    // Microseconds from sending to receipt, collected while measuring is set. These vectors and
    // the two counts below are plain data written by the swarm's thread, so main reads them after
    // joining it.
    std::vector<std::uint32_t> stateLatencyUs;
    std::vector<std::uint32_t> eventLatencyUs;
    // Both state counts run from the first state on, whether or not measuring is set, so the
    // delivered share covers more than the measured windows.
    std::uint64_t statesSent = 0;
    std::uint64_t statesReceived = 0;

private:
    static rh::NetMessage Hello() {
        rh::NetMessage m;
        m.type = rh::MsgType::Hello;
        m.name = "Roadhop";
        m.version = "1";
        return m;
    }

    // States go unreliable on a channel of their own, so a reliable message waiting to be resent
    // does not hold them up. The bot must have a peer, which holds for callers acting on a connect
    // event or a welcomed bot.
    void Send(Bot& bot, const rh::NetMessage& m, bool reliable = true) {
        const auto bytes = m.Encode();
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                           reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // On success ENet takes over the packet and frees it; on failure it still belongs to the
        // caller, who must destroy it.
        if (enet_peer_send(
                bot.peer,
                reliable ? rh::NetMessage::kReliableChannel : rh::NetMessage::kStateChannel,
                p) != 0)
            enet_packet_destroy(p);
    }

    void Act(Phase phase) {
        const std::uint64_t now = NowUs();
        // Connections open a few at a time (a burst of thousands overflows the socket
        // buffers), and one that failed is tried again.
        int opened = 0;
        for (Bot& b : bots_) {
            if (b.peer || opened >= kConnectsPerPass) continue;
            b.peer = enet_host_connect(b.host, &b.address, rh::NetMessage::kChannelCount, 0);
            if (b.peer) b.peer->data = &b;
            ++opened;
        }
        for (Bot& b : bots_) {
            if (!b.welcomed) continue;
            if (!b.inRoom && !b.asked && now >= b.askAgainUs &&
                ((phase == Phase::Create && b.creator) || (phase >= Phase::Join && !b.creator))) {
                // Without a directory each asks for a public room for two, as the lobby's
                // quick match does: the server puts one that finds a room waiting into it, so
                // the rooms fill in pairs, the creators' among themselves first.
                rh::NetMessage m;
                m.type = b.creator || !joinRandom_ ? rh::MsgType::CreateRoom
                                                   : rh::MsgType::JoinRandom;
                m.number = 2;
                m.flags = rh::NetMessage::kFlagOpen | rh::NetMessage::kFlagVisible;
                Send(b, m);
                b.asked = true;
            }
            if (phase != Phase::Play || !b.inRoom) continue;
            const std::int32_t viewId = b.actor * rh::NetIds::kViewIdsPerActor + 1;
            if (!b.spawned) {
                rh::NetMessage m;
                m.type = rh::MsgType::Spawn;
                m.viewId = viewId;
                m.path = "Cars/Online/1";
                Send(b, m);
                b.spawned = true;
                // Independent clients tick at unrelated moments: each bot's phase is drawn over
                // the whole period, so the server sees a steady rate, not a burst per period.
                b.nextStateUs = now + phases_() % kStatePeriodUs;
                b.nextEventUs = now + phases_() % kEventPeriodUs;
            }
            if (now >= b.nextStateUs) {
                b.nextStateUs += kStatePeriodUs;
                rh::NetMessage m;
                m.type = rh::MsgType::State;
                m.viewId = viewId;
                m.state.time = Stamp(now);
                m.state.position = {0.0f, 0.5f, static_cast<float>(now % 100000) * 0.001f};
                m.state.velocity = {0.0f, 0.0f, 20.0f};
                Send(b, m, false);
                ++statesSent;
            }
            if (now >= b.nextEventUs) {
                b.nextEventUs += kEventPeriodUs;
                rh::NetMessage m;
                m.type = rh::MsgType::RaiseEvent;
                m.code = 2;
                m.payload = {Stamp(now), std::string("bot")};
                Send(b, m);
            }
        }
    }

    // Runs on the swarm's thread for each packet; one that does not decode is ignored. Welcome and
    // RoomJoined move the bot on and raise the counters main waits for, while relayed states and
    // events yield latency samples.
    void Receive(Bot& bot, const ENetPacket* packet, bool measuring) {
        const auto m = rh::NetMessage::Decode(packet->data, packet->dataLength);
        if (!m) return;
        const std::uint64_t now = NowUs();
        switch (m->type) {
            case rh::MsgType::Welcome:
                bot.welcomed = true;
                ++welcomed_;
                break;
            case rh::MsgType::RoomJoined:
                bot.inRoom = true;
                bot.actor = m->actor;
                ++inRoom_;
                if (bot.creator) ++creatorsInRoom_;
                break;
            case rh::MsgType::JoinRandomFailed:
            case rh::MsgType::Redirect:  // its own server's rooms come first; asked too soon
                bot.asked = false;
                // Waits 0.1 s before Act may ask again, so a refused bot does not repeat its
                // request on every pass.
                bot.askAgainUs = now + 100000;
                break;  // try again
            case rh::MsgType::StateRelay:
                ++statesReceived;
                if (measuring) stateLatencyUs.push_back(Age(m->state.time, now));
                break;
            case rh::MsgType::Event:
                if (measuring && !m->payload.empty())
                    eventLatencyUs.push_back(Age(std::get<std::int32_t>(m->payload[0]), now));
                break;
            default:
                break;
        }
    }

    // The counters must be lowered before the flags are cleared, since the flags tell which of
    // them this bot was counted in. A connection that failed before its welcome lowers none.
    void Lost(Bot& bot) {
        if (bot.welcomed) --welcomed_;
        if (bot.inRoom) --inRoom_;
        if (bot.inRoom && bot.creator) --creatorsInRoom_;
        bot.welcomed = bot.inRoom = bot.asked = bot.spawned = false;
        bot.peer = nullptr;  // connects again
    }

    static constexpr int kConnectsPerPass = 4;
    static constexpr int kBotsPerHost = 50;
    static constexpr std::uint64_t kStatePeriodUs = 50000;  // 20 Hz
    static constexpr std::uint64_t kEventPeriodUs = 1000000;

    std::vector<ENetHost*> hosts_;
    std::vector<pollfd> fds_;
    std::vector<Bot> bots_;
    std::mt19937_64 phases_;
    bool joinRandom_;  // joiners take a listed room of any server (the directory's runs)
    std::atomic<int> welcomed_{0};
    std::atomic<int> inRoom_{0};
    std::atomic<int> creatorsInRoom_{0};
};

// This process's CPU: with an external server, that is the bots' alone.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time the thread has used since it started, so callers take the difference of two readings.
// The thread must not have been joined yet; a clock that cannot be had counts as 0.
double ThreadCpuSeconds(std::thread::native_handle_type t) {
    clockid_t id;
    if (pthread_getcpuclockid(t, &id) != 0) return 0.0;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The room logic's threads plus every I/O thread of the servers.
double ServerCpuSeconds(std::vector<std::thread>& logic,
                        const std::vector<std::unique_ptr<rh::RoomServer>>& servers) {
    double total = 0.0;
    for (auto& t : logic) total += ThreadCpuSeconds(t.native_handle());
    for (auto& server : servers) {
        for (auto t : server->ioThreads()) total += ThreadCpuSeconds(t);
    }
    return total;
}

// Adds the servers' histograms bucket by bucket. The counts keep growing over a server's life, so
// main subtracts an earlier reading to get the measured part.
std::vector<std::uint64_t> RelayDelayCounts(
    const std::vector<std::unique_ptr<rh::RoomServer>>& servers) {
    std::vector<std::uint64_t> total(rh::RelayDelayHistogram::kBuckets, 0);
    for (auto& server : servers) {
        const auto counts = server->relayDelayCounts();
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += counts[i];
    }
    return total;
}

long long OpenRoomsListed(rh::test::RedisProcess& redis) {
    long long open = 0;
    for (const std::string& key : redis.Keys("Roadhop:1:open:*")) open += redis.Count(key);
    return open;
}

double Percentile(std::vector<std::uint32_t>& v, double q) {
    if (v.empty()) return 0.0;
    const std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

bool ParseArgs(int argc, char** argv, RunOptions& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--server") {
            o.server = argv[i + 1];
            continue;
        }
        double value = 0;
        const char* text = argv[i + 1];
        const auto [p, ec] =
            std::from_chars(text, text + std::char_traits<char>::length(text), value);
        if (ec != std::errc()) return false;
        if (key == "--rooms")
            o.rooms = std::clamp(static_cast<int>(value), 1, 6000);
        else if (key == "--seconds")
            o.seconds = std::clamp(value, 1.0, 60.0);
        else if (key == "--threads")
            o.threads = std::clamp(static_cast<int>(value), 1, 8);
        else if (key == "--io-threads")
            o.ioThreads = std::clamp(static_cast<int>(value), 0, 16);
        else if (key == "--instances")
            o.instances = std::clamp(static_cast<int>(value), 1, 8);
        else
            return false;
    }
    return argc % 2 == 1;
}

// The roadhop-server program as a child process, read through /proc.
class ExternalServer {
public:
    ~ExternalServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Start(const std::string& exe, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // User and system CPU seconds of the whole process.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoull(f);
            if (i == 15) stime = std::stoull(f);
        }
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    // A line of /proc/PID/status in MiB ("VmRSS", "VmHWM").
    double MemoryMiB(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key + ":", 0) == 0)
                return std::atof(line.c_str() + key.size() + 1) / 1024.0;
        return 0.0;
    }

private:
    pid_t pid_ = -1;
};

// A UDP port on loopback nobody holds right now.
std::uint16_t FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Whether something listens on the loopback UDP port (/proc/net/udp, ports in hex).
bool UdpPortBound(std::uint16_t port) {
    std::ifstream in("/proc/net/udp");
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    std::string line;
    while (std::getline(in, line))
        if (line.find(hex) != std::string::npos && line.find(hex) < 30) return true;
    return false;
}

// Checks every 20 ms on the calling thread. The condition is tested before the deadline, so one
// that already holds passes at once.
template <class F>
bool WaitFor(const char* what, F done) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > until) {
            std::printf("net load: gave up waiting for %s\n", what);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: roadhop_bench_netload [--rooms N] [--seconds S] [--threads T] "
                     "[--io-threads T] [--instances N] [--server PATH]\n");
        return 2;
    }
    rh::EnetLibrary::Ensure();
    rh::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.maxRooms = o.rooms / o.instances + 16;  // each instance sized for its share
    options.logLevel = rh::ServerLogLevel::Error;
    options.threadedIo = true;
    options.sharedPort = true;
    options.ioThreads = o.ioThreads;
    // Every bot comes from 127.0.0.1: the per-address limits would take it for one host.
    options.maxConnectionsPerAddress = 4 * o.rooms + 64;
    options.maxRoomsPerAddress = o.rooms + 16;
    // Nor may the /24 limits: the external server's bots share a few loopback ranges.
    options.maxConnectionsPerRange = 4 * o.rooms + 64;
    options.maxRoomsPerRange = o.rooms + 16;
    // The bots never start their matches; the run must not lose a full room to that.
    options.startLimitMs = 600000;
    options.joinsPerMinute = 60 * o.rooms;
    std::unique_ptr<rh::test::RedisProcess> redis;
    if (o.instances > 1) {
        redis = std::make_unique<rh::test::RedisProcess>();
        options.directoryHost = "127.0.0.1";
        options.directoryPort = redis->port();
        options.publicAddress = "127.0.0.1:0";
    }
    std::vector<std::unique_ptr<rh::RoomServer>> servers;
    std::vector<std::uint16_t> ports;
    ExternalServer external;
    const bool outside = !o.server.empty();
    double idleMiB = 0.0;  // the external server's RSS before any bot connects
    if (outside) {
        // The standalone server's I/O threads share its one port.
        const int listeners = std::max(o.ioThreads, (2 * options.maxRooms + 3999) / 4000);
        const std::uint16_t port = FreeUdpPort();
        const auto limit = [](int value, int most) {
            return std::to_string(std::min(value, most));
        };
        std::vector<std::string> args{"--address",
                                      "127.0.0.1",
                                      "--port",
                                      std::to_string(port),
                                      "--http-port",
                                      std::to_string(FreeUdpPort()),
                                      "--max-rooms",
                                      std::to_string(options.maxRooms),
                                      "--log-level",
                                      "error",
                                      "--max-connections-per-address",
                                      limit(options.maxConnectionsPerAddress, 4095),
                                      "--max-rooms-per-address",
                                      limit(options.maxRoomsPerAddress, 1000000),
                                      "--joins-per-minute",
                                      limit(options.joinsPerMinute, 100000),
                                      "--max-connections-per-range",
                                      limit(options.maxConnectionsPerRange, 1000000),
                                      "--max-rooms-per-range",
                                      limit(options.maxRoomsPerRange, 1000000),
                                      "--start-limit",
                                      std::to_string(options.startLimitMs / 1000),
                                      "--io-threads",
                                      std::to_string(listeners)};
        if (port == 0 || !external.Start(o.server, args) ||
            !WaitFor("the server", [&] { return UdpPortBound(port) || !external.Running(); }) ||
            !external.Running()) {
            std::fprintf(stderr, "net load: %s did not start\n", o.server.c_str());
            return 1;
        }
        ports.push_back(port);
        o.instances = 0;  // none in this process
        idleMiB = external.MemoryMiB("VmRSS");
    }
    for (int i = 0; i < o.instances; ++i) {
        servers.push_back(std::make_unique<rh::RoomServer>(options));
        std::string error;
        if (!servers.back()->Start(error)) {
            std::fprintf(stderr, "net load: %s\n", error.c_str());
            return 1;
        }
        ports.push_back(servers.back()->port());
    }
    std::atomic<bool> stopServer{false};
    std::vector<std::thread> serverThreads;
    for (auto& s : servers) {
        serverThreads.emplace_back([&stopServer, server = s.get()] {
            pthread_setname_np(pthread_self(), "rh-server");
            while (!stopServer.load()) server->Poll(1);
        });
    }
    if (redis) {
        WaitFor("the directory", [&] {
            return std::all_of(servers.begin(), servers.end(),
                               [](auto& s) { return s->directoryUp(); });
        });
    }

    const int bots = o.rooms * 2;
    std::vector<std::unique_ptr<BotSwarm>> swarms;
    const int perSwarm = (bots + o.threads - 1) / o.threads;
    for (int first = 0; first < bots; first += perSwarm)
        swarms.push_back(std::make_unique<BotSwarm>(
            first, std::min(perSwarm, bots - first),
            outside || o.instances > 1 ? ports : servers[0]->ports(), true, redis != nullptr));
    std::atomic<Phase> phase{Phase::Connect};
    std::atomic<bool> measuring{false};
    std::vector<std::thread> botThreads;
    for (auto& s : swarms)
        botThreads.emplace_back([&, swarm = s.get()] { swarm->Run(phase, measuring); });

    auto total = [&](auto count) {
        int n = 0;
        for (auto& s : swarms) n += count(*s);
        return n;
    };
    const auto setupStart = Clock::now();
    bool ok = WaitFor("connections",
                      [&] { return total([](BotSwarm& s) { return s.welcomed(); }) == bots; });
    phase = Phase::Create;
    ok = ok && WaitFor("rooms", [&] {
             return total([](BotSwarm& s) { return s.creatorsInRoom(); }) == o.rooms;
         });
    // Joiners take their own server's rooms first once the directory lists them all.
    if (redis)
        ok = ok && WaitFor("listed rooms", [&] { return OpenRoomsListed(*redis) == o.rooms; });
    phase = Phase::Join;
    ok = ok && WaitFor("second players",
                       [&] { return total([](BotSwarm& s) { return s.inRoom(); }) == bots; });
    const double setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
    phase = Phase::Play;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // spawns settle, senders spread out

    std::vector<double> coresPerWindow, botCoresPerWindow;
    const double window = o.seconds / 3.0;
    measuring = true;
    const std::vector<std::uint64_t> delayBefore = RelayDelayCounts(servers);
    auto serverCpu = [&] {
        return outside ? external.CpuSeconds() : ServerCpuSeconds(serverThreads, servers);
    };
    for (int w = 0; w < 3; ++w) {
        const double cpu0 = serverCpu(), bots0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        coresPerWindow.push_back((serverCpu() - cpu0) / wall);
        botCoresPerWindow.push_back((ProcessCpuSeconds() - bots0) / wall);
    }
    const double rssMiB = outside ? external.MemoryMiB("VmRSS") : 0.0;
    const double peakMiB = outside ? external.MemoryMiB("VmHWM") : 0.0;
    measuring = false;
    std::vector<std::uint64_t> serverDelay = RelayDelayCounts(servers);
    for (std::size_t i = 0; i < serverDelay.size(); ++i) serverDelay[i] -= delayBefore[i];
    const int held = total([](BotSwarm& s) { return s.inRoom(); }) / 2;
    stopServer = true;
    for (auto& t : serverThreads) t.join();
    rh::RoomServer::Stats stats;
    std::size_t ioThreads = 0;
    for (auto& s : servers) {
        const rh::RoomServer::Stats one = s->stats();
        stats.rooms += one.rooms;
        stats.players += one.players;
        stats.received += one.received;
        stats.dropped += one.dropped;
        ioThreads += s->ioThreads().size();
    }
    phase = Phase::Leave;
    for (auto& t : botThreads) t.join();

    std::vector<std::uint32_t> states, events;
    std::uint64_t sent = 0, received = 0;
    for (auto& s : swarms) {
        states.insert(states.end(), s->stateLatencyUs.begin(), s->stateLatencyUs.end());
        events.insert(events.end(), s->eventLatencyUs.begin(), s->eventLatencyUs.end());
        sent += s->statesSent;
        received += s->statesReceived;
    }
    std::sort(coresPerWindow.begin(), coresPerWindow.end());
    std::sort(botCoresPerWindow.begin(), botCoresPerWindow.end());
    const double cores = coresPerWindow[1];
    const double per1000 = held > 0 ? 1000.0 / held : 0.0;
    if (outside)
        std::printf("net load: %d rooms asked, %d held (external server %s)%s; setup %.1f s\n",
                    o.rooms, held, o.server.c_str(), ok ? "" : " (setup incomplete)", setupSeconds);
    else
        std::printf(
            "net load: %d rooms asked, %d held (%d server%s: %zu rooms, %zu connections, %zu I/O "
            "threads)%s; "
            "setup %.1f s\n",
            o.rooms, held, o.instances, o.instances > 1 ? "s" : "", stats.rooms, stats.players,
            ioThreads, ok ? "" : " (setup incomplete)", setupSeconds);
    if (!outside)
        std::printf(
            "server CPU: median %.3f cores over %d windows of %.1f s = %.1f %% of one core per "
            "1,000 "
            "rooms\n",
            cores, 3, window, held > 0 ? cores * 100.0 * 1000.0 / held : 0.0);
    if (outside) {
        std::printf(
            "external server process: median %.3f cores over %d windows of %.1f s = %.4f cores "
            "(%.1f %% of one) per 1,000 rooms\n",
            cores, 3, window, cores * per1000, cores * 100.0 * per1000);
        std::printf(
            "external server RSS: %.1f MiB (peak %.1f), %.1f MiB before any bot = %.1f MiB per "
            "1,000 rooms, %.1f MiB per 1,000 rooms above the idle server\n",
            rssMiB, peakMiB, idleMiB, rssMiB * per1000, (rssMiB - idleMiB) * per1000);
        std::printf("bots (this process, apart): median %.3f cores\n", botCoresPerWindow[1]);
    }
    std::printf(
        "state relay latency (%zu samples): p50 %.2f ms, p99 %.2f ms; delivered %.2f %% of "
        "states\n",
        states.size(), Percentile(states, 0.5), Percentile(states, 0.99),
        sent > 0 ? 100.0 * static_cast<double>(received) / static_cast<double>(sent) : 0.0);
    std::printf("event relay latency (%zu samples): p50 %.2f ms, p99 %.2f ms\n", events.size(),
                Percentile(events, 0.5), Percentile(events, 0.99));
    if (outside) return ok ? 0 : 1;  // the rest is read off the server in this process
    std::printf(
        "of which in the server, read to relay sent (all messages): p50 %.2f ms, p99 %.2f ms\n",
        rh::RelayDelayHistogram::PercentileMs(serverDelay, 0.5),
        rh::RelayDelayHistogram::PercentileMs(serverDelay, 0.99));
    std::printf("server dropped %llu of %llu packets\n",
                static_cast<unsigned long long>(stats.dropped),
                static_cast<unsigned long long>(stats.received));
    return ok ? 0 : 1;
}
