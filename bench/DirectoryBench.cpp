// Matchmaking across room servers sharing a directory in Redis (one of the bench's own): pairs
// matched a second and the time from a random join to its room joined, redirects included,
// for one server alone, one with the directory and three with it (the rate with every joiner
// asking at once, the latency with one at a time); each round puts the room
// creators and then the joiners on servers drawn at random, as a load balancer would. Then the
// relay p99 of many rooms over three servers against one (the netload bench, run twice).
// Figures are medians over the rounds, and ratios are to the lone server of the same run.
//
//   roadhop_bench_directory [--pairs N (300)] [--rounds R (3)] [--rooms N (5000; 0 skips the
//                           relay runs)]
//
// Bounded: every wait gives up after 60 s, each netload run after 240 s. Loopback only.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/NetSession.h"
#include "server/RoomServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RedisProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Config {
    const char* name;
    int instances;
    bool directory;
};

// The figures of one RunRound. `failed` counts joiners that were in no room when the waits ended;
// they are left out of the three figures.
struct Round {
    double pairsPerSecond = 0.0;
    double p50Ms = 0.0;
    double p99Ms = 0.0;
    int failed = 0;
};

// One client. `server` is an index into the cluster, and a negative joinMs means not joined yet,
// which RunRound uses to stamp each join once.
struct Player {
    rh::NetSession session;
    int server = 0;
    Clock::time_point askedAt{};
    double joinMs = -1.0;
};

// Servers as the standalone program runs them: network I/O threads and a logic thread each.
class Cluster {
public:
    Cluster(const Config& config, int pairs, rh::test::RedisProcess* redis) {
        rh::ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.logLevel = rh::ServerLogLevel::Error;
        options.threadedIo = true;
        options.sharedPort = true;
        // The players share one address and may land on one server, so the limits grow with the
        // pairs. 300 pairs are 600 connections against a limit of 1264, and 300 rooms against 316.
        options.maxRooms = pairs + 16;
        options.maxConnectionsPerAddress = 4 * pairs + 64;
        options.maxRoomsPerAddress = pairs + 16;
        options.joinsPerMinute = 600 * pairs;
        if (config.directory) {
            options.directoryHost = "127.0.0.1";
            options.directoryPort = redis->port();
            options.publicAddress = "127.0.0.1:0";
        }
        for (int i = 0; i < config.instances; ++i) {
            servers_.push_back(std::make_unique<rh::RoomServer>(options));
            std::string error;
            // No thread runs yet, so a throw here leaves nothing to join; the destructor does not
            // run for a half-built Cluster.
            if (!servers_.back()->Start(error)) throw std::runtime_error(error);
        }
        // Threads start once servers_ has stopped growing. Each holds a plain pointer, which is
        // valid until the destructor has joined it.
        for (auto& s : servers_) {
            threads_.emplace_back([this, server = s.get()] {
                pthread_setname_np(pthread_self(), "rh-server");
                while (!stop_.load()) server->Poll(1);
            });
        }
    }
    // The threads must end before servers_ is destroyed, because they call Poll on its servers.
    ~Cluster() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    bool AllUp() const {
        return std::all_of(servers_.begin(), servers_.end(),
                           [](auto& s) { return s->directoryUp(); });
    }
    rh::NetSettings Settings(int i) const {
        rh::NetSettings s;
        s.port = servers_[i]->port();
        return s;
    }
    int size() const { return static_cast<int>(servers_.size()); }

private:
    std::vector<std::unique_ptr<rh::RoomServer>> servers_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

// Services the sessions in turn on the calling thread until `done` holds, and gives false after 60
// s. The test comes before the first pass, so a condition that already holds costs nothing.
// `players` may be empty: then this only waits.
template <class F>
bool PumpUntil(std::vector<std::unique_ptr<Player>>& players, F done) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > until) return false;
        for (auto& p : players) p->session.Service(0);
    }
    return true;
}

long long OpenRoomsListed(rh::test::RedisProcess& redis) {
    long long open = 0;
    for (const std::string& key : redis.Keys("Roadhop:1:open:*")) open += redis.Count(key);
    return open;
}

// Takes the value at a rounded-down rank, without interpolation: for 300 joins and q 0.99, 0.99 *
// 299 is 296.01, so index 296 of the sorted copy. No joins give 0.
double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// All joiners ask at once (the rate), or one after another, each alone on the servers (the
// latency of a join).
Round RunRound(const Config& config, int pairs, unsigned seed, rh::test::RedisProcess& redis,
               bool oneAtATime) {
    // Clears what the round before left, so that OpenRoomsListed counts this round's rooms alone.
    redis.Command({"FLUSHALL"});
    // Declared before `players`, so the sessions are destroyed while the servers still run.
    Cluster cluster(config, pairs, &redis);
    std::vector<std::unique_ptr<Player>> players;
    if (config.directory && !PumpUntil(players, [&] { return cluster.AllUp(); }))
        throw std::runtime_error("the servers did not join the directory");
    // The same seed draws the same servers again, so a burst and a single round of one
    // configuration place their players alike.
    std::mt19937 pick(seed);
    for (int i = 0; i < 2 * pairs; ++i) {
        players.push_back(std::make_unique<Player>());
        Player& p = *players.back();
        p.server = static_cast<int>(pick() % static_cast<unsigned>(cluster.size()));
        p.session.SetWarningLog([](const std::string&) {});
        p.session.Connect(cluster.Settings(p.server));
    }
    auto all = [&](int from, int to, auto test) {
        for (int i = from; i < to; ++i) {
            if (!test(*players[i])) return false;
        }
        return true;
    };
    if (!PumpUntil(players, [&] {
            return all(0, 2 * pairs, [](Player& p) { return p.session.IsConnected(); });
        }))
        throw std::runtime_error("players did not connect");
    for (int i = 0; i < pairs; ++i) players[i]->session.CreateRoom(rh::RoomOptions{});
    // With a directory, being in a room is not enough: the rooms must also be listed in Redis, or
    // a joiner on another server could ask before they can be found there.
    if (!PumpUntil(players, [&] {
            return all(0, pairs, [](Player& p) { return p.session.InRoom(); }) &&
                   (!config.directory || OpenRoomsListed(redis) == pairs);
        }))
        throw std::runtime_error("rooms were not opened");

    const auto start = Clock::now();
    Round round;
    auto last = start;
    // The oneAtATime test in the conditions lets only one of the two loops run. Here a joiner has
    // to be in its room, or time out, before the next one asks.
    for (int i = pairs; oneAtATime && i < 2 * pairs; ++i) {
        Player& p = *players[i];
        p.askedAt = Clock::now();
        p.session.JoinRandomRoom();
        PumpUntil(players, [&] { return p.session.InRoom(); });
        last = Clock::now();
        if (p.session.InRoom())
            p.joinMs = std::chrono::duration<double, std::milli>(last - p.askedAt).count();
    }
    for (int i = pairs; !oneAtATime && i < 2 * pairs; ++i) {
        players[i]->askedAt = Clock::now();
        players[i]->session.JoinRandomRoom();
    }
    // Stamps each joiner on the first check that finds it in a room, so a burst time is accurate
    // to one pass over the sessions. Here `last` moves only on a join, so waiting out the limit
    // for a failed one does not lower the burst rate. After single joins that succeeded there is
    // nothing left to do.
    PumpUntil(players, [&] {
        bool done = true;
        for (int i = pairs; i < 2 * pairs; ++i) {
            Player& p = *players[i];
            if (p.joinMs < 0.0 && p.session.InRoom()) {
                last = Clock::now();
                p.joinMs = std::chrono::duration<double, std::milli>(last - p.askedAt).count();
            }
            done = done && p.joinMs >= 0.0;
        }
        return done;
    });
    std::vector<double> latencies;
    for (int i = pairs; i < 2 * pairs; ++i) {
        if (players[i]->joinMs < 0.0) {
            ++round.failed;
            continue;
        }
        latencies.push_back(players[i]->joinMs);
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    // 300 joins in 1.5 s are 200 pairs/s. If none of a burst joined, `last` still equals `start`
    // and the rate is 0.
    round.pairsPerSecond = seconds > 0.0 ? static_cast<double>(latencies.size()) / seconds : 0.0;
    round.p50Ms = Percentile(latencies, 0.5);
    round.p99Ms = Percentile(latencies, 0.99);
    for (auto& p : players) p->session.Disconnect();
    for (auto& p : players) p->session.Service(0);
    return round;
}

// `field` picks the figure. Three rounds give index 1, the middle; an even count gives the upper
// of the two middle values. ParseArgs keeps at least one round, so `v` is not empty.
double Median(std::vector<Round>& rounds, double Round::*field) {
    std::vector<double> v;
    for (const Round& r : rounds) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The state relay p99 and the server's own share of it, from a netload run's output.
bool RelayP99(const std::string& output, double& botToBot, double& inServer) {
    std::smatch m;
    // The patterns do not cross a line end, so each p99 comes from the line of its own label.
    const std::regex state("state relay latency[^\n]*p99 ([0-9.]+) ms");
    const std::regex server("of which in the server[^\n]*p99 ([0-9.]+) ms");
    if (!std::regex_search(output, m, state)) return false;
    botToBot = std::stod(m[1]);
    if (!std::regex_search(output, m, server)) return false;
    inServer = std::stod(m[1]);
    return true;
}

// Runs the netload bench from this program's folder and reads its figures from the captured text.
// After 240 s it goes on with what has been written, and missing figures make the result false.
bool RunNetload(int rooms, int instances, double& botToBot, double& inServer) {
    namespace fs = std::filesystem;
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "roadhop_bench_netload";
    const fs::path out = fs::temp_directory_path() /
                         ("roadhop-directory-netload-" + std::to_string(getpid()) + ".txt");
    rh::test::ChildProcess run(exe,
                               {"--rooms", std::to_string(rooms), "--seconds", "9", "--instances",
                                std::to_string(instances)},
                               out);
    const auto until = Clock::now() + std::chrono::seconds(240);
    while (!run.Exited() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string text = run.Output();
    fs::remove(out);
    // Shows the first line of the output. Without a line end, npos + 1 wraps to 0 and the text is
    // empty.
    std::printf("  netload, %d instance%s: %s", instances, instances > 1 ? "s" : "",
                text.substr(0, text.find('\n') + 1).c_str());
    return RelayP99(text, botToBot, inServer);
}

// Options come in name and value pairs, so argc, which counts the program name, must be odd.
// Numbers out of bounds are clamped, not refused: --rounds 20 runs 9.
bool ParseArgs(int argc, char** argv, int& pairs, int& rounds, int& rooms) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        int value = 0;
        const char* text = argv[i + 1];
        const auto [p, ec] =
            std::from_chars(text, text + std::char_traits<char>::length(text), value);
        if (ec != std::errc()) return false;
        if (key == "--pairs")
            pairs = std::clamp(value, 2, 2000);
        else if (key == "--rounds")
            rounds = std::clamp(value, 1, 9);
        else if (key == "--rooms")
            rooms = std::clamp(value, 0, 6000);
        else
            return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 300, rounds = 3, rooms = 5000;
    if (!ParseArgs(argc, argv, pairs, rounds, rooms)) {
        std::fprintf(stderr,
                     "usage: roadhop_bench_directory [--pairs N] [--rounds R] [--rooms N]\n");
        return 2;
    }
    rh::test::RedisProcess redis;
    // The lone server has to stay first: its medians fill `base`, and the later rows divide by
    // them.
    const Config configs[] = {
        {"1 server alone", 1, false},
        {"1 server, directory", 1, true},
        {"3 servers, directory", 3, true},
    };
    double base[3] = {0, 0, 0};
    std::printf(
        "matchmaking, %d pairs a round, median of %d rounds (pairs/s: all joiners at once; "
        "join latency: one joiner at a time, redirects included):\n",
        pairs, rounds);
    for (const Config& c : configs) {
        std::vector<Round> burst, single;
        for (int r = 0; r < rounds; ++r) {
            const unsigned seed = 1234u + static_cast<unsigned>(r);
            burst.push_back(RunRound(c, pairs, seed, redis, false));
            single.push_back(RunRound(c, pairs, seed, redis, true));
        }
        // The rate comes from the burst rounds and the latencies from the single ones; failures
        // are added over both.
        const double rate = Median(burst, &Round::pairsPerSecond);
        const double p50 = Median(single, &Round::p50Ms);
        const double p99 = Median(single, &Round::p99Ms);
        int failed = 0;
        for (const Round& r : burst) failed += r.failed;
        for (const Round& r : single) failed += r.failed;
        if (c.instances == 1 && !c.directory) {
            base[0] = rate;
            base[1] = p50;
            base[2] = p99;
        }
        std::printf(
            "  %-22s %8.0f pairs/s (x%.2f)  join p50 %6.2f ms (x%.2f)  p99 %6.2f ms (x%.2f)%s\n",
            c.name, rate, rate / base[0], p50, p50 / base[1], p99, p99 / base[2],
            failed ? (" " + std::to_string(failed) + " joins failed").c_str() : "");
    }
    if (rooms == 0) return 0;
    std::printf("relay with %d rooms:\n", rooms);
    double one = 0, oneServer = 0, three = 0, threeServer = 0;
    if (!RunNetload(rooms, 1, one, oneServer) || !RunNetload(rooms, 3, three, threeServer)) {
        std::printf("  a netload run gave no figures\n");
        return 1;
    }
    std::printf("  state relay p99: 1 server %.2f ms, 3 servers %.2f ms (x%.2f)\n", one, three,
                three / one);
    std::printf("  in the servers:  1 server %.2f ms, 3 servers %.2f ms (x%.2f)\n", oneServer,
                threeServer, threeServer / oneServer);
    return 0;
}
