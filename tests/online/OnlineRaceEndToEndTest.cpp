#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/RedisProcess.h"
#include "tests/support/TestEngine.h"
#include "tests/support/UdpRelay.h"

namespace rh {
namespace {

using test::ChildProcess;
using test::UdpRelay;

// What a driver printed at its end: the balances and the race's result line.
struct Outcome {
    bool done = false;
    int start = -1, balance = -1, coins = -1;
    bool menu = false;
    std::string result;  // "won" or "lost"
};

Outcome Read(const std::string& output) {
    Outcome o;
    std::smatch m;
    static const std::regex saved(R"(start=(\d+) balance=(\d+) menu=(yes|no)\n(won|lost) )"
                                  R"(seconds=[0-9.]+ coins=(\d+)/\d+ resets=\d+)");
    if (!std::regex_search(output, m, saved)) return o;
    o.done = true;
    o.start = std::stoi(m[1]);
    o.balance = std::stoi(m[2]);
    o.menu = m[3] == "yes";
    o.result = m[4];
    o.coins = std::stoi(m[5]);
    return o;
}

// Standalone room servers on ports of their own choosing (several share a test Redis as their
// room directory), and players driven by the test driver, each with its own data folder and
// nickname, all started at once.
class OnlineRace {
public:
    explicit OnlineRace(int instances = 1) {
        std::vector<std::string> shared{"--port", "0"};
        if (instances > 1) {
            redis_ = std::make_unique<test::RedisProcess>();
            shared.insert(shared.end(),
                          {"--directory", redis_->Url(), "--public-address", "127.0.0.1:0"});
        }
        static const std::regex listening(R"(listening on [0-9.]+:(\d+))");
        for (int i = 0; i < instances; ++i) {
            servers_.push_back(std::make_unique<ChildProcess>(
                ChildProcess::Built("roadhop-server"), shared,
                work_.path() / ("server" + std::to_string(i) + ".log")));
            ports_.push_back(0);
            std::smatch m;
            for (int t = 0; t < 200; ++t) {
                const std::string log = servers_.back()->Output();
                if (std::regex_search(log, m, listening)) {
                    ports_.back() = static_cast<std::uint16_t>(std::stoi(m[1]));
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    std::uint16_t serverPort(int i = 0) const { return ports_[i]; }
    bool AllListening() const {
        return std::all_of(ports_.begin(), ports_.end(), [](std::uint16_t p) { return p != 0; });
    }

    // A player that reaches the server at `port` (the server's own, or a relay's).
    ChildProcess& Player(const std::string& name, int car, std::uint16_t port,
                         std::vector<std::string> extra = {}) {
        const auto dir = work_.path() / name;
        std::filesystem::create_directories(dir);
        std::vector<std::string> args{
            "--online", "--server",          "127.0.0.1:" + std::to_string(port),
            "--car",    std::to_string(car), "--name",
            name,       "--data-dir",        dir.string()};
        args.push_back("--verbose");
        args.insert(args.end(), extra.begin(), extra.end());
        players_.push_back(std::make_unique<ChildProcess>(ChildProcess::Built("roadhop-drive"),
                                                          args, work_.path() / (name + ".log")));
        return *players_.back();
    }

    // Waits for every player to exit; false if one is still going after `seconds`.
    bool WaitAll(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (auto& p : players_)
            while (!p->Exited()) {
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        return true;
    }
    std::string Logs() const {
        std::string all;
        for (const auto& p : players_) all += "----\n" + p->Output();
        for (const auto& s : servers_) all += "---- server\n" + s->Output();
        return all;
    }
    int players() const { return static_cast<int>(players_.size()); }
    ChildProcess& player(int i) { return *players_[i]; }

private:
    test::TempDir work_;
    std::unique_ptr<test::RedisProcess> redis_;
    std::vector<std::unique_ptr<ChildProcess>> servers_;
    std::vector<std::uint16_t> ports_;
    std::vector<std::unique_ptr<ChildProcess>> players_;
};

// The first to the win place gets +50 and the other +10, both saved back in the menu.
void ExpectWinnerAndRunnerUp(const Outcome& winner, const Outcome& other) {
    ASSERT_TRUE(winner.done && other.done);
    EXPECT_EQ(winner.result, "won");
    EXPECT_EQ(other.result, "lost");
    EXPECT_EQ(winner.balance, winner.start + winner.coins + 50);
    EXPECT_EQ(other.balance, other.start + other.coins + 10);
    EXPECT_TRUE(winner.menu);
    EXPECT_TRUE(other.menu);
}

TEST(OnlineRaceEndToEnd, TheFirstToTheWinPlaceGetsFiftyAndTheOtherTen) {
    OnlineRace race;
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    ChildProcess& alice = race.Player("Alice", 0, race.serverPort());
    ChildProcess& bobby = race.Player("Bobby", 1, race.serverPort(), {"--park"});
    ASSERT_TRUE(race.WaitAll(450)) << race.Logs();
    ExpectWinnerAndRunnerUp(Read(alice.Output()), Read(bobby.Output()));
    if (HasFailure()) ADD_FAILURE() << race.Logs();
}

TEST(OnlineRaceEndToEnd, WithNobodyAtTheWinPlaceTheMastersTimerEndsItForBoth) {
    OnlineRace race;
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    ChildProcess& alice = race.Player("Alice", 0, race.serverPort(), {"--park"});
    ChildProcess& bobby = race.Player("Bobby", 1, race.serverPort(), {"--park"});
    ASSERT_TRUE(race.WaitAll(450)) << race.Logs();
    for (const Outcome& o : {Read(alice.Output()), Read(bobby.Output())}) {
        ASSERT_TRUE(o.done) << race.Logs();
        EXPECT_EQ(o.result, "lost");
        EXPECT_EQ(o.balance, o.start + 10);
        EXPECT_TRUE(o.menu);
    }
}

TEST(OnlineRaceEndToEnd, APlayerWhoLeavesBeforeTheStartSendsTheOtherBackToTheMenu) {
    OnlineRace race;
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    ChildProcess& alice = race.Player("Alice", 0, race.serverPort());
    ChildProcess& bobby = race.Player("Bobby", 1, race.serverPort(), {"--leave-before-start"});
    ASSERT_TRUE(race.WaitAll(120)) << race.Logs();
    for (const Outcome& o : {Read(alice.Output()), Read(bobby.Output())}) {
        ASSERT_TRUE(o.done) << race.Logs();
        EXPECT_TRUE(o.menu);
        EXPECT_EQ(o.balance, o.start);  // no match, nothing saved
    }
}

TEST(OnlineRaceEndToEnd, TheSameRaceFinishesThroughADelayedJitteryLossyLink) {
    OnlineRace race;
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    UdpRelay::Link link;  // 80 ms +- 20 ms, 2 % lost, each way
    UdpRelay toAlice(race.serverPort(), link);
    link.seed = 2;
    UdpRelay toBobby(race.serverPort(), link);
    ChildProcess& alice = race.Player("Alice", 0, toAlice.port());
    ChildProcess& bobby = race.Player("Bobby", 1, toBobby.port(), {"--park"});
    ASSERT_TRUE(race.WaitAll(450)) << race.Logs();
    ExpectWinnerAndRunnerUp(Read(alice.Output()), Read(bobby.Output()));
    EXPECT_GT(toAlice.dropped() + toBobby.dropped(), 0u);  // the link really lost some
    if (HasFailure()) ADD_FAILURE() << race.Logs();
}

// Started in the same instant on three servers sharing a directory, the two players still meet
// (the younger room gives way to the older) and race to one winner.
TEST(OnlineRaceEndToEnd, TwoPlayersStartedTogetherOnThreeServersMeetAndRace) {
    OnlineRace race(3);
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    ChildProcess& alice = race.Player("Alice", 0, race.serverPort(0));
    ChildProcess& bobby = race.Player("Bobby", 1, race.serverPort(2), {"--park"});
    ASSERT_TRUE(race.WaitAll(450)) << race.Logs();
    ExpectWinnerAndRunnerUp(Read(alice.Output()), Read(bobby.Output()));
    if (HasFailure()) ADD_FAILURE() << race.Logs();
}

// Twenty players started in the same second all end in full rooms, each race with one winner.
TEST(OnlineRaceEndToEnd, TwentyPlayersStartedInOneSecondAllRaceInFullRooms) {
    OnlineRace race;
    ASSERT_TRUE(race.AllListening()) << race.Logs();
    for (int i = 0; i < 20; ++i)
        race.Player("Player" + std::to_string(10 + i), i % 6, race.serverPort());
    ASSERT_TRUE(race.WaitAll(600)) << race.Logs();
    int won = 0, lost = 0;
    for (int i = 0; i < race.players(); ++i) {
        const Outcome o = Read(race.player(i).Output());
        EXPECT_TRUE(o.done && o.menu) << "player " << i;
        won += o.result == "won";
        lost += o.result == "lost";
    }
    EXPECT_EQ(won, 10);
    EXPECT_EQ(lost, 10);
    if (HasFailure()) ADD_FAILURE() << race.Logs();
}

}  // namespace
}  // namespace rh
