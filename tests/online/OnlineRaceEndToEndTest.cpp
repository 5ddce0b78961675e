#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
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

// A standalone room server on a port of its own choosing, and two players driven by the test
// driver, each with its own data folder and nickname.
class OnlineRace {
public:
    OnlineRace() {
        server_ = std::make_unique<ChildProcess>(ChildProcess::Built("roadhop-server"),
                                                 std::vector<std::string>{"--port", "0"},
                                                 work_.path() / "server.log");
        static const std::regex listening(R"(listening on [0-9.]+:(\d+))");
        std::smatch m;
        for (int i = 0; i < 200; ++i) {
            const std::string log = server_->Output();
            if (std::regex_search(log, m, listening)) {
                port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::uint16_t serverPort() const { return port_; }

    // A player that reaches the server at `port` (the server's own, or a relay's).
    ChildProcess& Player(const std::string& name, int car, std::uint16_t port,
                         std::vector<std::string> extra = {}) {
        // Two quick matches pressed at the same moment both find no room and each makes its
        // own; the second player comes a little later, as people do.
        if (!players_.empty()) std::this_thread::sleep_for(std::chrono::seconds(5));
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
        return all + "---- server\n" + server_->Output();
    }

private:
    test::TempDir work_;
    std::unique_ptr<ChildProcess> server_;
    std::uint16_t port_ = 0;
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
    ASSERT_NE(race.serverPort(), 0) << race.Logs();
    ChildProcess& alice = race.Player("Alice", 0, race.serverPort());
    ChildProcess& bobby = race.Player("Bobby", 1, race.serverPort(), {"--park"});
    ASSERT_TRUE(race.WaitAll(450)) << race.Logs();
    ExpectWinnerAndRunnerUp(Read(alice.Output()), Read(bobby.Output()));
    if (HasFailure()) ADD_FAILURE() << race.Logs();
}

TEST(OnlineRaceEndToEnd, WithNobodyAtTheWinPlaceTheMastersTimerEndsItForBoth) {
    OnlineRace race;
    ASSERT_NE(race.serverPort(), 0) << race.Logs();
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
    ASSERT_NE(race.serverPort(), 0) << race.Logs();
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
    ASSERT_NE(race.serverPort(), 0) << race.Logs();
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

}  // namespace
}  // namespace rh
