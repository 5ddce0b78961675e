/*
 * Starts a set of room servers against one Redis and moves them and their clients forward from the
 * calling thread. Servers and clients advance only inside PumpUntil, so whatever a test waits for
 * has to be awaited through it or PumpFor. Log lines can arrive from other threads and are kept
 * per server under a mutex.
 */
#include "tests/net/DirectoryCluster.h"

#include <chrono>
#include <stdexcept>

namespace rh::nettest {

// The options are taken by value and the fields set below override the caller's. logs_ gets its
// full size before any server exists, so the sinks can index it without it ever growing.
DirectoryCluster::DirectoryCluster(int instances, ServerOptions options)
    : logs_(static_cast<std::size_t>(instances)) {
    options.address = "127.0.0.1";
    options.port = 0;
    options.logLevel = ServerLogLevel::Debug;
    options.directoryHost = "127.0.0.1";
    options.directoryPort = redis_.port();
    options.publicAddress = "127.0.0.1:0";
    options.directoryTtlMs = kTtlMs;
    for (int i = 0; i < instances; ++i) {
        servers_.push_back(std::make_unique<RoomServer>(options));
        // Set before Start, so the lines logged while starting are kept too.
        servers_.back()->log().SetSink([this, i](ServerLogLevel, const std::string& line) {
            std::lock_guard lock(logMutex_);
            logs_[i].push_back(line);
        });
        std::string error;
        if (!servers_.back()->Start(error)) throw std::runtime_error(error);
    }
    if (!PumpUntil([this] { return AllUp(); }))
        throw std::runtime_error("the servers did not join the directory:\n" + Log(0));
}

// By declaration order logs_ and logMutex_ would be destroyed before servers_, while the servers'
// sinks still use them. Clearing the servers here ends them first.
DirectoryCluster::~DirectoryCluster() {
    clients_.clear();
    servers_.clear();
}

NetSettings DirectoryCluster::Settings(int i) const {
    NetSettings s;
    s.address = "127.0.0.1";
    s.port = servers_[i]->port();
    return s;
}

std::string DirectoryCluster::OpenKey(int i) const {
    return "Roadhop:1:open:" + servers_[i]->directoryInstance();
}

std::string DirectoryCluster::InstanceKey(int i) const {
    return "Roadhop:1:instance:" + servers_[i]->directoryInstance();
}

// The reference stays valid when more clients are added, because the vector holds pointers.
// Connect only begins the connection; it completes while pumping.
Client& DirectoryCluster::AddClient(int instance) {
    clients_.push_back(std::make_unique<Client>());
    Client& c = *clients_.back();
    c.session.SetWarningLog([](const std::string&) {});
    c.session.Connect(Settings(instance));
    return c;
}

Client& DirectoryCluster::InLobby(int instance) {
    Client& c = AddClient(instance);
    if (!PumpUntil([&] { return c.session.IsConnected(); }))
        throw std::runtime_error("client did not connect");
    c.session.JoinLobby();
    if (!PumpUntil([&] { return c.session.InLobby(); }))
        throw std::runtime_error("client did not join the lobby");
    return c;
}

bool DirectoryCluster::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        for (auto& s : servers_) s->Poll(servers_.size() > 1 ? 0 : 1);
        for (auto& c : clients_) c->session.Service(0);
    }
    // Asks once more, since the last round may have fulfilled the condition just as time ran out.
    return done();
}

void DirectoryCluster::PumpFor(double seconds) {
    // A condition that never holds makes the loop use up its whole time.
    PumpUntil([] { return false; }, seconds);
}

bool DirectoryCluster::AllUp() const {
    for (const auto& s : servers_) {
        if (!s->directoryUp()) return false;
    }
    return true;
}

int DirectoryCluster::Logged(int i, const std::string& part) const {
    std::lock_guard lock(logMutex_);
    int n = 0;
    // Counts lines, not occurrences: a line holding the part twice adds 1.
    for (const std::string& line : logs_[i]) n += line.find(part) != std::string::npos;
    return n;
}

std::string DirectoryCluster::Log(int i) const {
    std::lock_guard lock(logMutex_);
    std::string text;
    for (const std::string& line : logs_[i]) text += "  " + line + "\n";
    return text;
}

}  // namespace rh::nettest
