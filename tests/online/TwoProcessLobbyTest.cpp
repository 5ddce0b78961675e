#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/net/EnetLibrary.h"
#include "tests/support/TestEngine.h"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// The programs sit beside the test program's folder: build/tests/<test> and build/<program>.
fs::path Program(const std::string& name) {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

std::uint16_t FreeUdpPort() {
    EnetLibrary::Ensure();
    ENetAddress any{};
    enet_address_set_host_ip(&any, "127.0.0.1");
    ENetHost* host = enet_host_create(&any, 1, 1, 0, 0);
    const std::uint16_t port = host->address.port;
    enet_host_destroy(host);
    return port;
}

// A child process with its output in a file; ended (if still running) when the object goes.
class Child {
public:
    Child(const fs::path& program, const std::vector<std::string>& args, fs::path output)
        : output_(std::move(output)) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::string Output() const {
        std::ifstream in(output_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Said(const std::string& line) const { return Output().find(line) != std::string::npos; }

private:
    fs::path output_;
    pid_t pid_ = -1;
};

TEST(TwoProcessLobby, BothPlayersPressQuickMatchAndBothLoadTheMatch) {
    const fs::path game = Program("roadhop"), roomServer = Program("roadhop-server");
    ASSERT_TRUE(fs::exists(game)) << game;
    ASSERT_TRUE(fs::exists(roomServer)) << roomServer;
    TempDir work;
    const std::string port = std::to_string(FreeUdpPort());
    Child server(roomServer, {"--port", port}, work.path() / "server.log");

    // Headless, the script runs on the game's manual clock, far faster than real time; the
    // quit is only a safety net for a run the test does not end itself.
    const auto script = [&](const std::string& who, const std::string& name, double press) {
        const fs::path file = work.path() / (who + ".script");
        std::ofstream(file) << "0.5 click Online Button\n"
                            << "0.7 click Name Field\n"
                            << "0.8 type " << name << "\n"
                            << "0.9 click Name Button\n"
                            << press << " click Quick Match Button\n"
                            << "3000 quit\n";
        return file.string();
    };
    const auto player = [&](const std::string& who, const std::string& name, double press) {
        fs::create_directories(work.path() / who);
        return std::make_unique<Child>(
            game,
            std::vector<std::string>{
                "--headless", "--data-dir", (work.path() / who).string(), "--server",
                "127.0.0.1:" + port, "--config-url", "http://127.0.0.1:1/config", "--script",
                script(who, name, press), "--ads-provider", "none", "--verbose"},
            work.path() / (who + ".log"));
    };
    auto first = player("first", "Alice", 2.0);
    // The second player starts once the first one searches, so it finds that player's room.
    for (int i = 0; i < 1200 && !first->Said("We Are Here"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(first->Said("We Are Here")) << first->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto second = player("second", "Bobby", 2.0);

    bool bothLoaded = false;
    for (int i = 0; i < 1200 && !bothLoaded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bothLoaded = first->Said("scene 2 loaded") && second->Said("scene 2 loaded");
    }
    EXPECT_TRUE(bothLoaded) << "first:\n" << first->Output() << "\nsecond:\n" << second->Output();
    // Each heard the other's name (beside its own) before the match.
    EXPECT_TRUE(first->Said("lobby: 2 names"));
    EXPECT_TRUE(second->Said("lobby: 2 names"));
}

}  // namespace
}  // namespace rh::test
